"""The picture of a sweep: drag and lift coefficient of each item of a
BatchData.csv against one varied variable, one line per combination of the
other varied variables, the swing over the last window as error bars, items
that ran to their stop time (not settled) hollow and named in the legend.

    /usr/bin/python3 plot-sweep.py BatchData.csv BatchData.png [--x VAR]

VAR is mach, pressure, temperature, roll, pitch, yaw, order or steady; by default mach
when it varies, else the first variable that does. zpr-run --plot runs this.
Exit status 0 when the picture was written, 1 when the table cannot be drawn
(unreadable, nothing varied), 2 for bad usage, 3 without matplotlib."""
import csv
import sys

# The variables a sweep varies, as zpr-run --vary names them, with their columns.
VARIABLES = [
    ("mach", "Mach-Number", "Mach number"),
    ("pressure", "Static-Pressure (Pa)", "static pressure (Pa)"),
    ("temperature", "Static-Temperature (K)", "static temperature (K)"),
    ("roll", "Roll-Angle (deg)", "roll angle (deg)"),
    ("pitch", "Pitch-Angle (deg)", "pitch angle (deg)"),
    ("yaw", "Yaw-Angle (deg)", "yaw angle (deg)"),
    ("order", "Order", "order of accuracy"),
    ("steady", "Steady", "steady flow (1) or time-accurate (0)"),
]
COEFFICIENTS = [("CD", "drag coefficient"), ("CL", "lift coefficient")]
WIDTH, HEIGHT, DPI = 8.0, 7.0, 100  # the picture is 800 x 700 pixels


def fail(text, status=1):
    print("plot-sweep: " + text, file=sys.stderr)
    return status


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def value_of(row, name):
    """The mean over the last window where the table has one, else the value
    of the last refresh; and the swing (0 without one)."""
    mean = number(row.get(name + " mean"))
    if mean is None:
        return number(row.get(name)), 0.0
    return mean, number(row.get(name + " swing")) or 0.0


def read_rows(path):
    try:
        with open(path, newline="") as f:
            return list(csv.DictReader(f))
    except OSError as e:
        raise SystemExit(fail("%s: %s" % (path, e.strerror)))


def varied(rows):
    return [v for v in VARIABLES if v[1] in rows[0] and len({r[v[1]] for r in rows}) > 1]


def main(argv):
    args = argv[1:]
    x_name = None
    if "--x" in args:
        at = args.index("--x")
        if at + 1 >= len(args):
            return fail("--x needs a variable", 2)
        x_name = args[at + 1]
        del args[at:at + 2]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    table, picture = args
    if x_name is not None and x_name not in [v[0] for v in VARIABLES]:
        return fail("--x %s: one of %s" % (x_name, ", ".join(v[0] for v in VARIABLES)), 2)

    rows = read_rows(table)
    if not rows:
        return fail("%s: no items in the table, nothing to draw" % table)
    moving = varied(rows)
    if not moving:
        return fail("%s: no variable varies over its %d item(s) (mach, pressure, temperature, roll, pitch, yaw, "
                    "order, steady): nothing to draw against; run a sweep with --vary" % (table, len(rows)))
    if x_name is None:
        x = next((v for v in moving if v[0] == "mach"), moving[0])
    else:
        x = next((v for v in moving if v[0] == x_name), None)
        if x is None:
            return fail("%s: %s does not vary in this table (varied: %s)" % (table, x_name,
                                                                         ", ".join(v[0] for v in moving)))
    others = [v for v in moving if v is not x]

    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
        from matplotlib.lines import Line2D
    except ImportError:
        return fail("no picture: matplotlib is missing (apt install python3-matplotlib)", 3)

    lines = {}
    for row in rows:
        key = tuple(row[v[1]] for v in others)
        lines.setdefault(key, []).append(row)

    figure, axes = plt.subplots(2, 1, sharex=True, figsize=(WIDTH, HEIGHT), dpi=DPI)
    unsettled = []
    for n, (key, members) in enumerate(sorted(lines.items(), key=lambda kv: [number(k) or 0 for k in kv[0]])):
        members.sort(key=lambda r: number(r[x[1]]))
        colour = "C%d" % (n % 10)
        label = ", ".join("%s %s" % (v[0], k) for v, k in zip(others, key)) or None
        xs = [number(r[x[1]]) for r in members]
        for axis, (name, _) in zip(axes, COEFFICIENTS):
            values = [value_of(r, name) for r in members]
            ys = [v[0] for v in values]
            axis.plot(xs, ys, "-", color=colour, label=label if axis is axes[0] else None)
            for r, xv, (y, swing) in zip(members, xs, values):
                if y is None:
                    continue
                hollow = r.get("Ended") == "stop time"
                axis.errorbar([xv], [y], yerr=[swing], fmt="o", color=colour, capsize=3,
                              markerfacecolor="white" if hollow else colour)
        unsettled += [r["Test-Name"] for r in members if r.get("Ended") == "stop time"]

    for axis, (name, title) in zip(axes, COEFFICIENTS):
        axis.set_ylabel("%s %s" % (name, title))
        axis.grid(True, alpha=0.3)
    axes[1].set_xlabel(x[2])
    handles, labels = axes[0].get_legend_handles_labels()
    if unsettled:
        handles.append(Line2D([], [], marker="o", linestyle="none", color="black", markerfacecolor="white"))
        labels.append("ran to its stop time: " + ", ".join(unsettled))
    if handles:
        axes[0].legend(handles, labels, fontsize="small")
    figure.suptitle("Sweep of %d items (error bars: swing over the last window)" % len(rows))
    figure.tight_layout()
    try:
        figure.savefig(picture, dpi=DPI)
    except OSError as e:
        return fail("%s: %s" % (picture, e.strerror))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
