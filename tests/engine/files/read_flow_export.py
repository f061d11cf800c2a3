"""Reads an exported flow (.vtm) with VTK and compares it with expected values.

Usage: read_flow_export.py NAME.vtm expected.json. Exit status 0 when all match;
a missing vtk module is a failure, not a skip."""
import json
import math
import sys

import vtk  # noqa: E402  (python3-paraview or python3-vtk9)

N = 250


def close(a, b, rel=2e-6):
    return math.isclose(a, b, rel_tol=rel, abs_tol=1e-9)


def main(vtm, expected_path):
    expected = json.load(open(expected_path))
    reader = vtk.vtkXMLMultiBlockDataReader()
    reader.SetFileName(vtm)
    reader.Update()
    mb = reader.GetOutput()
    errors = []

    def check(cond, what):
        if not cond:
            errors.append(what)

    check(mb.GetNumberOfBlocks() == 3, "three blocks")
    levels = {"fine": mb.GetBlock(0), "coarse": mb.GetBlock(1)}
    surface = mb.GetBlock(2)
    d = expected["cellMetres"]
    for name, scale, first in (("fine", 1, -124.5), ("coarse", 5, -624.5)):
        img = levels[name]
        check(img is not None and img.IsA("vtkImageData"), name + " is image data")
        check(img.GetDimensions() == (N + 1,) * 3, name + " dimensions %s" % (img.GetDimensions(),))
        check(all(close(o, first * d) for o in img.GetOrigin()), name + " origin %s" % (img.GetOrigin(),))
        check(all(close(s, scale * d) for s in img.GetSpacing()), name + " spacing %s" % (img.GetSpacing(),))
        check(img.GetNumberOfCells() == N ** 3, name + " cell count")
    # The two levels line up: fine cell 1 starts on a coarse cell boundary.
    fine, coarse = levels["fine"], levels["coarse"]
    offset = (fine.GetOrigin()[0] - coarse.GetOrigin()[0]) / coarse.GetSpacing()[0]
    check(close(offset, 100.0), "fine level starts at coarse boundary 100 (%r)" % offset)

    def cell_id(ijk):
        return ijk[0] + N * (ijk[1] + N * ijk[2])

    def value(img, name, ijk):
        arr = img.GetCellData().GetArray(name)
        if arr is None:
            errors.append("array %s missing" % name)
            return None
        t = arr.GetTuple(cell_id(ijk))
        return t if len(t) > 1 else t[0]

    for cell in expected["cells"]:
        img = levels[cell["level"]]
        for key in ("Density", "Pressure", "Temperature", "Mach", "Entropy"):
            got = value(img, key, cell["cell"])
            check(got is not None and close(got, cell[key], 1e-5),
                  "%s %s %s: %r != %r" % (cell["level"], cell["cell"], key, got, cell[key]))
        got = value(img, "Velocity", cell["cell"])
        check(got is not None and all(math.isclose(g, e, rel_tol=1e-5, abs_tol=1e-3)
                                      for g, e in zip(got, cell["Velocity"])),
              "%s velocity %r != %r" % (cell["cell"], got, cell["Velocity"]))
        for key in ("solid", "vtkGhostType"):
            got = value(img, key, cell["cell"])
            check(got == cell[key], "%s %s %s: %r != %r" % (cell["level"], cell["cell"], key, got, cell[key]))
    for level, ijk, ghost in expected["hidden"]:
        got = value(levels[level], "vtkGhostType", ijk)
        check(got == ghost, "%s %s ghost %r != %r" % (level, ijk, got, ghost))
    check(fine.GetCellData().GetArray("vtkGhostType").GetDataType() == vtk.VTK_UNSIGNED_CHAR, "ghost type UInt8")
    # VTK itself treats the hidden cells as not visible.
    check(not fine.IsCellVisible(cell_id([124, 124, 124])) and fine.IsCellVisible(cell_id([9, 19, 29])),
          "cell visibility")

    check(surface is not None and surface.IsA("vtkPolyData"), "surface is poly data")
    check(surface.GetNumberOfCells() == len(expected["facets"]), "facet count")
    p = surface.GetCellData().GetArray("Pressure")
    c = surface.GetCellData().GetArray("Pressure coefficient")
    for i, (pe, ce) in enumerate(expected["facets"]):
        check(close(p.GetValue(i), pe, 1e-6), "facet %d pressure %r != %r" % (i, p.GetValue(i), pe))
        check(close(c.GetValue(i), ce, 1e-5), "facet %d Cp %r != %r" % (i, c.GetValue(i), ce))
    pts = surface.GetCell(1).GetPoints()
    check(all(close(a, b) for a, b in zip(pts.GetPoint(1), (-1.15, -1.04, -0.95))), "facet vertex in metres")

    for e in errors:
        print("MISMATCH:", e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
