#!/usr/bin/env python3
"""Step rate of the same short test through the zephyrion module and through zpr-run.

    PYTHONPATH=build/python /usr/bin/python3 bench/bench_python_run.py [build/bin/zpr-run] [STEPS]

The module's run writes a setup file; zpr-run then runs that setup. Both rates
are solver steps per second of wall time over the run itself (zpr-run's figure
includes reading the setup, meshing and writing the test file, so it is a lower
bound of its step rate).
"""
import os
import subprocess
import sys
import tempfile
import time

import zephyrion as z

zpr_run = sys.argv[1] if len(sys.argv) > 1 else "build/bin/zpr-run"
requested = int(sys.argv[2]) if len(sys.argv) > 2 else 8
samples = os.environ.get("ZPR_SAMPLES", "build/share/zephyrion/samples")

sphere = z.Model.load(os.path.join(samples, "sphere.stl"))
sphere.set_length(1000.0)
sphere.refine()
tunnel = z.Tunnel()
tunnel.mach = 0.8
tunnel.time_step = 1000.0  # one refresh, at the end, as in a batch
tunnel.stop_time = 0.00226 * requested
tunnel.mesh(sphere)

with tempfile.TemporaryDirectory() as folder:
    setup = os.path.join(folder, "bench.stp")
    tunnel.save_setup(setup)
    started = time.perf_counter()
    result = tunnel.run()
    module_seconds = time.perf_counter() - started
    steps = round(result.run_time / tunnel.solver_time_step)

    started = time.perf_counter()
    subprocess.run([zpr_run, "--quiet", "--rows-only", "--out", folder, setup], check=True)
    cli_seconds = time.perf_counter() - started

print(f"{steps} steps of a 1000 m sphere at Mach 0.8, stop time {result.run_time:.5f} s")
print(f"module : {module_seconds:7.2f} s  {steps / module_seconds:6.3f} steps/s")
print(f"zpr-run: {cli_seconds:7.2f} s  {steps / cli_seconds:6.3f} steps/s (setup read, mesh and test file included)")
