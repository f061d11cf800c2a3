#!/usr/bin/env python3
"""Drag coefficient of a sphere against Mach number, 0.6 to 2.5, as a PNG.

    /usr/bin/python3 examples/mach_sweep.py [OUTPUT.png]

Each Mach number is a short test: the sphere is made 1000 m across so that one
solver step covers about 2 ms of simulated time, and each run stops after
0.02 s (about ten steps). The drag is that of the flow starting impulsively
around the body, not the converged value; a longer stop time (see
Tunnel.advise_stop_time) gives converged numbers at a cost of hours.
"""
import os
import sys
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import zephyrion as z  # noqa: E402

SAMPLE_FOLDERS = [
    os.path.join(os.path.dirname(__file__), "..", "build", "share", "zephyrion", "samples"),
    "/usr/share/zephyrion/samples",
]


def sample(name):
    for folder in SAMPLE_FOLDERS:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return path
    sys.exit(f"mach_sweep: {name} not found in {', '.join(SAMPLE_FOLDERS)}")


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else "mach_sweep.png"
    sphere = z.Model.load(sample("sphere.stl"))
    sphere.set_length(1000.0)
    sphere.refine()

    tunnel = z.Tunnel()
    tunnel.stop_time = 0.02
    tunnel.time_step = 5.0
    machs = [0.6, 0.8, 0.95, 1.1, 1.4, 1.8, 2.2, 2.5]
    drag = []
    for mach in machs:
        tunnel.mach = mach
        tunnel.mesh(sphere)
        started = time.time()
        result = tunnel.run()
        cd = -result.forces[0] / (result.dynamic_pressure * result.front_area)
        drag.append(cd)
        print(f"Mach {mach:4.2f}: Cd {cd:6.3f} ({time.time() - started:.0f} s)", flush=True)

    plt.figure(figsize=(6, 4))
    plt.plot(machs, drag, "o-")
    plt.xlabel("Mach number")
    plt.ylabel("drag coefficient")
    plt.title(f"Sphere, first {tunnel.stop_time * 1000:.0f} ms of simulated time")
    plt.grid(True, alpha=0.3)
    plt.tight_layout()
    plt.savefig(output, dpi=100)
    print(f"{output} written")


if __name__ == "__main__":
    main()
