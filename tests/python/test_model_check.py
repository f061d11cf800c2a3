"""The model check of Model.load and Model.repair, from Python."""
import warnings

import pytest

import zephyrion as z


def cube_stl(path, leave_out=()):
    """An ASCII STL cube of edge 1 m, facets wound outwards; `leave_out` names facets to drop."""
    corners = [(x, y, zz) for x in (0, 1) for y in (0, 1) for zz in (0, 1)]
    # Each face as four corner indices, counter-clockwise seen from outside.
    faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    facets = []
    for a, b, c, d in faces:
        facets += [(a, b, c), (a, c, d)]
    lines = ["solid cube"]
    for i, f in enumerate(facets):
        if i in leave_out:
            continue
        lines += ["facet normal 0 0 0", "outer loop"]
        lines += ["vertex %g %g %g" % corners[v] for v in f]
        lines += ["endloop", "endfacet"]
    path.write_text("\n".join(lines + ["endsolid cube"]) + "\n")
    return str(path)


def test_a_closed_cube_loads_without_a_warning_and_checks_sound(tmp_path):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        model = z.Model.load(cube_stl(tmp_path / "cube.stl"))
    check = model.check()
    assert check.sound
    assert (check.open_edges, check.multiple_edges, check.turned_facets, check.shells) == (0, 0, 0, 1)
    assert check.self_intersections == 0
    assert check.enclosed_volume == pytest.approx(1.0, rel=1e-5)
    assert len(check.lines) == 1 and check.lines[0].startswith("Model check : closed and oriented outward")


def test_an_open_cube_warns_at_load_and_the_repair_closes_it(tmp_path):
    path = cube_stl(tmp_path / "open.stl", leave_out=(10, 11))  # the top face
    with pytest.warns(UserWarning, match="The model is not closed: 4 open edges"):
        model = z.Model.load(path)
    check = model.check()
    assert (check.open_edges, check.sound) == (4, False)
    assert check.warnings[0].startswith("The model is not closed: 4 open edges.")
    report = model.repair()
    assert (report.facets_before, report.holes_filled, report.holes_left) == (10, 1, 0)
    assert report.facets_after == report.facets_before + report.fill_facets
    assert report.lines[0].startswith("Repair Model : 10 facets before")
    repaired = model.check()
    assert repaired.sound
    assert repaired.enclosed_volume == pytest.approx(1.0, rel=1e-3)
