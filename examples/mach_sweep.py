#!/usr/bin/env python3
"""Settled drag coefficient of the sample sphere against Mach number, as a PNG.

    /usr/bin/python3 examples/mach_sweep.py [OUTPUT.png [MACH ...]]

The sphere is sphere.stl from the module's sample folder, 1 m across as Load
Model and the Dimensions dialog make it: it fills the tunnel (240 fine cells
across) and is refined as Edit > Refine Surface does. Each Mach number (2 unless
others are given) is a test of its own, run until its drag and lift
have settled (Tunnel.run(until_settled=True)) or the advised stop time is
reached; the drag coefficient is the force panel's (Result.coefficients).

Low stability would take half the solver steps of Medium, but not every flow
holds on it: a run that ends with the program's error 5 ("Unstable computation")
is run again on Medium. The sphere does so at every Mach number tried (0.8, 1.5
and 2, within its first 400 steps on Low), so its points are Medium ones. For
each Mach number the script prints the stability it used, the simulated time at
which the forces settled, the solver steps, the drag coefficient and the wall
time (a Low attempt included).

Running time: Mach 2 settled at 0.0060 s after 5,104 Medium solver steps, drag
coefficient 1.045: about 31 minutes on two quiet cores (0.36 s a step); on a
shared machine 54 minutes measured, 73 with the Low attempt before it. Each
further Mach number costs about as much, so on two cores only Mach 2 fits
within 45 minutes.
"""
import math
import os
import sys
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import zephyrion as z  # noqa: E402

DEFAULT_MACHS = [2.0]
LOW, MEDIUM = 1, 2
STABILITY_NAMES = {LOW: "Low", MEDIUM: "Medium"}
UNSTABLE = 5  # the program's error number of a computation that blew up


def settled_run(tunnel, model, mach, stability):
    """One test from a fresh flow to settled forces (or the advised stop time)."""
    tunnel.mach = mach
    tunnel.stability = stability
    tunnel.mesh(model)
    tunnel.advise_stop_time()
    refreshes = 0

    def progress(t, forces):
        nonlocal refreshes
        refreshes += 1
        if refreshes % 5 == 0:  # a quarter of the settle monitor's window
            print(f"    {t:.4f} s  drag {-forces[0]:.0f} N", flush=True)

    return tunnel.run(progress=progress, until_settled=True)


def solver_steps(tunnel, result):
    return round(result.run_time / tunnel.solver_time_step)


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else "mach_sweep.png"
    machs = [float(m) for m in sys.argv[2:]] or DEFAULT_MACHS
    sphere = z.Model.load(os.path.join(z.samples_folder(), "sphere.stl"))
    sphere.refine()
    print(f"sphere {sphere.diameter:.2f} m, {sphere.facet_count} facets; Mach {', '.join(map(str, machs))}", flush=True)

    tunnel = z.Tunnel()
    points = []  # (mach, drag coefficient, settled)
    sweep_started = time.time()
    for mach in machs:
        started = time.time()
        stability = LOW
        try:
            result = settled_run(tunnel, sphere, mach, stability)
        except z.Error as e:
            if e.number != UNSTABLE:
                raise
            print(
                f"Mach {mach:4.2f}: Low unstable at {tunnel.run_time:.4f} s "
                f"({time.time() - started:.0f} s); again on Medium",
                flush=True,
            )
            stability = MEDIUM
            result = settled_run(tunnel, sphere, mach, stability)
        cd = result.coefficients[0] if result.coefficients else math.nan
        ending = "settled at" if result.settled else "NOT settled by the stop time"
        print(
            f"Mach {mach:4.2f}: {STABILITY_NAMES[stability]}, {ending} {result.run_time:.4f} s, "
            f"{solver_steps(tunnel, result)} solver steps, Cd {cd:.3f}, {time.time() - started:.0f} s",
            flush=True,
        )
        points.append((mach, cd, result.settled))
        # Drawn after every Mach number: a long sweep can be looked at as it goes.
        plot(sorted(points), output)
    print(f"sweep: {time.time() - sweep_started:.0f} s; {output} written", flush=True)


def plot(points, output):
    """Drag coefficient against Mach number; open markers for runs that did not settle."""
    plt.figure(figsize=(6, 4))
    plt.plot([p[0] for p in points], [p[1] for p in points], "-", color="tab:blue")
    for mach, cd, settled in points:
        plt.plot(mach, cd, "o", color="tab:blue", fillstyle="full" if settled else "none")
    plt.xlabel("Mach number")
    plt.ylabel("drag coefficient")
    plt.title("Sphere 1 m, inviscid, settled forces (open: not settled)")
    plt.grid(True, alpha=0.3)
    plt.tight_layout()
    plt.savefig(output, dpi=100)
    plt.close()


if __name__ == "__main__":
    main()
