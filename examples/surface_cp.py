#!/usr/bin/env python3
"""Pressure coefficient on the sample sphere against the angle from the stagnation
point, as a PNG, with the pressures integrated to the force panel's drag.

    /usr/bin/python3 examples/surface_cp.py [OUTPUT.png [STOP_TIME]]

The test is the sample setup (sample.stp from the module's sample folder: the
sphere 1 m across, refined, Mach 2, Medium stability), run from the free stream
to its stop time of 0.0008 s (or STOP_TIME seconds). Tunnel.surface() gives each
facet's centroid, outward normal, area, pressure and pressure coefficient: the
pressures the force integration reads, one cell off the surface, so their
integral is the force panel's force. The plot shows every facet's coefficient
against the angle between its centroid and the stagnation point (the free stream
comes from +x), with the modified Newtonian estimate Cp_max cos^2 for reference.

Running time: 1 min 55 s measured on a shared 15-core machine (load about 50),
the script printing a drag of 225451.8 N from the surface pressures and 225451.9 N
in the force panel.
"""
import math
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import zephyrion as z  # noqa: E402


def stagnation_cp(mach, gamma):
    """Pressure coefficient behind a normal shock at the stagnation point (Rayleigh pitot formula)."""
    m2 = mach * mach
    p0_ratio = ((gamma + 1) ** 2 * m2 / (4 * gamma * m2 - 2 * (gamma - 1))) ** (gamma / (gamma - 1)) * (
        (1 - gamma + 2 * gamma * m2) / (gamma + 1))
    return (p0_ratio - 1) / (0.5 * gamma * m2)


def main(argv):
    output = argv[1] if len(argv) > 1 else "surface_cp.png"
    tunnel = z.Tunnel()
    z.Setup.load(tunnel, os.path.join(z.samples_folder(), "sample.stp"))
    if len(argv) > 2:
        tunnel.stop_time = float(argv[2])
    result = tunnel.run()

    surface = tunnel.surface()
    p_inf = tunnel.static_pressure * 100.0  # Pa
    # The force of the pressures: minus the outward-normal integral of p - p_inf.
    load = (surface["pressure"].astype(np.float64) - p_inf)[:, None] * surface["area"][:, None] * surface["normal"]
    force = -load.sum(axis=0)
    print(f"drag from the surface pressures {-force[0]:.1f} N, force panel {-result.forces[0]:.1f} N, "
          f"drag coefficient {result.coefficients[0]:.3f}")

    c = surface["centroid"]
    angle = np.degrees(np.arccos(np.clip(c[:, 0] / np.linalg.norm(c, axis=1), -1, 1)))
    cp_max = stagnation_cp(tunnel.mach, tunnel.heat_ratio)
    theta = np.linspace(0, 90, 91)

    fig, ax = plt.subplots(figsize=(8, 5), dpi=100)
    ax.scatter(angle, surface["pressure_coefficient"], s=0.2, alpha=0.15, color="tab:blue", rasterized=True,
               label=f"facets ({len(angle):,})")
    ax.plot(theta, cp_max * np.cos(np.radians(theta)) ** 2, color="tab:red",
            label=f"modified Newtonian, Cp_max {cp_max:.3f}")
    ax.axvline(90, color="grey", lw=0.5)
    ax.set_xlim(0, 180)
    ax.set_xlabel("angle from the stagnation point (degrees)")
    ax.set_ylabel("pressure coefficient")
    ax.set_title(f"Sample sphere, Mach {tunnel.mach:g}, {tunnel.run_time * 1000:.1f} ms: "
                 f"drag {-force[0]:.0f} N from the facets, {-result.forces[0]:.0f} N in the panel")
    ax.title.set_fontsize(10)
    ax.grid(True, lw=0.3)
    ax.legend(markerscale=20, loc="upper right")
    fig.tight_layout()
    fig.savefig(output)
    print(f"wrote {output}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
