"""A picture of an exported flow: both grid levels cut through the body, coloured
by one cell quantity, with the body's surface. Run it with ParaView's Python:

    pvpython scripts/slice-flow.py NAME.vtm picture.png [QUANTITY] [x|y|z]

QUANTITY is one of the exported cell arrays (Mach by default; Density, Pressure,
Temperature, Entropy). The cut is the plane through the tunnel's centre normal
to the axis given (y by default: the flow in x seen from the side). pvpython
needs a display; without one run it under xvfb-run. Exit status 0 when the
picture was written."""
import sys

from paraview.simple import (Clip, ColorBy, CreateView, Delete, ExtractBlock, GetColorTransferFunction, GetScalarBar, Render,
                             SaveScreenshot, Show, Slice, XMLMultiBlockDataReader)

AXES = {"x": [1, 0, 0], "y": [0, 1, 0], "z": [0, 0, 1]}


def main(argv):
    if len(argv) < 3 or len(argv) > 5:
        print(__doc__, file=sys.stderr)
        return 2
    vtm, picture = argv[1], argv[2]
    quantity = argv[3] if len(argv) > 3 else "Mach"
    axis = argv[4] if len(argv) > 4 else "y"
    if axis not in AXES:
        print("slice-flow: the axis is x, y or z, not %r" % axis, file=sys.stderr)
        return 2

    data = XMLMultiBlockDataReader(FileName=[vtm])
    data.UpdatePipeline()
    arrays = [data.CellData.GetArray(i).GetName() for i in range(data.CellData.GetNumberOfArrays())]
    if quantity not in arrays:
        print("slice-flow: no cell array %r in %s (it has %s)" % (quantity, vtm, ", ".join(arrays)), file=sys.stderr)
        return 1

    # Blocks 0 and 1 are the fine and the coarse level, 2 the body's surface.
    levels = ExtractBlock(Input=data, Selectors=["/Root/fine", "/Root/coarse"])
    surface = ExtractBlock(Input=data, Selectors=["/Root/surface"])
    cut = Slice(Input=levels)
    cut.SliceType = "Plane"
    cut.SliceType.Origin = [0, 0, 0]
    cut.SliceType.Normal = AXES[axis]

    view = CreateView("RenderView")
    view.ViewSize = [1200, 800]
    view.OrientationAxesVisibility = 0
    shown = Show(cut, view)
    ColorBy(shown, ("CELLS", quantity))
    shown.RescaleTransferFunctionToDataRange(True, False)
    shown.SetScalarBarVisibility(view, True)
    # Only the body's far half, so that it does not hide the cut.
    half_body = Clip(Input=surface)
    half_body.ClipType = "Plane"
    half_body.ClipType.Origin = [0, 0, 0]
    half_body.ClipType.Normal = AXES[axis]
    half_body.Invert = 0
    body = Show(half_body, view)
    body.DiffuseColor = [0.85, 0.85, 0.85]
    body.AmbientColor = [0.85, 0.85, 0.85]
    ColorBy(body, None)

    Render(view)  # the first render fits the camera to everything; then it is set
    # Looking along the cut's normal at the fine level, the region around the body.
    bounds = levels.GetDataInformation().DataInformation.GetBounds()
    half = 0.5 * (bounds[1] - bounds[0]) / 5  # the fine level is the coarse one's middle fifth
    normal = AXES[axis]
    view.CameraFocalPoint = [0, 0, 0]
    view.CameraPosition = [-4 * half * n for n in normal]
    view.CameraViewUp = [0, 0, 1] if axis != "z" else [0, 1, 0]
    view.CameraParallelProjection = 1
    view.CameraParallelScale = 1.5 * half
    bar = GetScalarBar(GetColorTransferFunction(quantity), view)
    bar.Title = quantity
    bar.ComponentTitle = ""
    Render(view)
    SaveScreenshot(picture, view, ImageResolution=[1200, 800])
    print("%s: %s in the %s plane through the centre" % (picture, quantity, {"x": "yz", "y": "xz", "z": "xy"}[axis]))
    Delete(view)  # before the interpreter ends: its GL context goes with the X connection intact
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
