#!/usr/bin/env python3
"""Writes docs/Guide.pdf, the guide that the Help menu's "GPU Guide" opens.

A small PDF writer of its own: the standard Helvetica and Courier fonts, plain
paragraphs, headings, bullets and command lines on A4 pages. Run it after
editing the text below:  python3 docs/make_guide.py
"""
import os
import zlib

# ----------------------------------------------------------------------------- text of the guide

TITLE = "Zephyrion Desktop Wind Tunnel"
SUBTITLE = "Guide: installing, GPU computing and the workflow of a test"

# (kind, text): kinds are h1, h2, p, b (bullet), c (command line), sp (space).
CONTENT = [
    ("h1", "1  What the program does"),
    ("p", "Zephyrion is a wind tunnel on the desktop. You load a body as an STL surface model, give it its "
          "real size, turn it to an attitude, optionally set it on the tunnel floor, refine its surface and let "
          "the program build a Cartesian cut-cell mesh around it. A test then advances the compressible, inviscid "
          "flow (the Euler equations) on a fixed tunnel grid of 250 x 250 x 250 fine cells, surrounded by a coarse "
          "far field, until the stop time. The solver runs on the processor (one core or all cores) or on an NVIDIA "
          "graphics processor. During and after the run the viewport shows the body and the flow: cut planes "
          "coloured by Mach number, density, pressure, temperature or entropy change, stream particles and a "
          "colour legend. Forces, moments and projected areas of the body are shown at the right edge of the "
          "viewport, and the log records the lift-to-drag history."),

    ("h1", "2  Installing and starting"),
    ("p", "The program is built from its source on Debian 12 (or a comparable Linux distribution). From the "
          "top folder of the source, one command installs the missing packages, builds everything, prepares a "
          "working folder and starts the program:"),
    ("c", "./scripts/run.sh"),
    ("p", "The script installs Debian packages with apt-get (through sudo when you are not root): the compiler "
          "and CMake, Qt 6 with its OpenGL widgets, the OpenGL and GLU libraries and the test tools. It builds "
          "into the folder build; the program zpr and its solver libraries libzpr-cpu.so and (with CUDA) "
          "libzpr-gpu.so end up together in build/bin. The working folder is ./workdir."),
    ("p", "The working folder is the program folder: the program takes the folder it is started in as its home "
          "and keeps its files in four sub-folders there. A missing sub-folder is created at start-up and the "
          "log says so."),
    ("b", "DAT - result tables of batch runs."),
    ("b", "STP - setup files (.stp): tunnel settings and the model."),
    ("b", "STL - model files (.stl), ASCII or binary."),
    ("b", "TST - test files (.tst): a setup with its whole flow. Every finished test is saved here as "
          "AutoSave.tst."),
    ("p", "This guide (Guide.pdf) lies in the working folder too, where the Help menu finds it. The program needs a "
          "graphical desktop; started without a display, run.sh says so and stops. To run all tests instead:"),
    ("c", "./scripts/test.sh"),

    ("h1", "3  Computing on an NVIDIA GPU"),
    ("p", "The processor choice sits in the Run menu under Processor: CPU - Single Core, CPU - Multi Core and "
          "GPU - CUDA Core. The GPU item is enabled only when the program finds a device that qualifies, and "
          "then it is also the default choice. At start-up the log names the device, for example "
          "\"CUDA 8.6, 28 SM, 8192 MB GPU RAM.\", or says \"CUDA not supported on GPU.\"."),
    ("h2", "Requirements"),
    ("b", "An NVIDIA GPU of compute capability 7.5 or higher (Turing and later)."),
    ("b", "More than 2000 MiB of device memory: the flow arrays of a test and the solver's work space take "
          "about a gigabyte on the device."),
    ("b", "The NVIDIA driver, and at build time the CUDA toolkit with its compiler nvcc. When CMake finds nvcc "
          "(for example in /usr/local/cuda/bin, put it on your PATH), libzpr-gpu.so is built beside the "
          "program. Without nvcc the program is built without it and runs on the CPU."),
    ("h2", "Configuring the system for extended GPU computations"),
    ("p", "A test hands the GPU one long computation after another: each call advances the flow to the next "
          "refresh of the display and can take seconds. Before the first GPU test of a session the program asks "
          "you to check the following:"),
    ("b", "If the GPU also drives your display, the display server may stop kernels that run too long. Prefer a "
          "second GPU for computing, or run tests with short refresh intervals (the Time Step box of the Flow "
          "frame) so that each call stays short."),
    ("b", "Keep the driver loaded between tests (nvidia-smi -pm 1 enables persistence mode as root), so that "
          "every test does not pay for initialising the device."),
    ("b", "Close other programs that hold large amounts of device memory."),
    ("p", "The GPU works in single precision; the CPU solver evaluates in double precision and stores single "
          "precision, so the two can differ slightly in the last digits of forces and moments."),

    ("h1", "4  The workflow of a test"),
    ("p", "The window leads you through the work in a fixed order: menus and frames are enabled only when "
          "their step makes sense."),
    ("b", "Load the model: File > Load Model > STL Ascii or STL Binary. The model is centred in the tunnel and "
          "scaled so that its bounding sphere spans 240 fine cells."),
    ("b", "Dimensions & Units: right after loading, choose the unit the file was written in and, if you "
          "like, type the real length, width or height; the other two follow in proportion."),
    ("b", "Attitude: Edit > Change Angles turns the model by roll, pitch and yaw (up to 50 degrees each). "
          "Close the dialog to keep the angles. This step is optional."),
    ("b", "Ground: Edit > Ground Model sets the model on the tunnel floor, which then acts as a ground plane. "
          "Optional; it must come after the angles."),
    ("b", "Refine: Edit > Refine Surface splits large facets so that the mesh sees the surface finely enough."),
    ("b", "Mesh: Edit > Create Mesh classifies the tunnel cells into wall, flow and solid cells."),
    ("b", "Settings: the Tunnel frame holds the free stream (Mach number, static pressure, temperature, gas "
          "constant, ratio of specific heats); the Flow frame the time step between refreshes and the stop "
          "time. A box never refuses input: the number is rounded and kept within its range when you leave it."),
    ("b", "Test: Run > Start Test. Run > Stop Test pauses the test; Start Test continues it from the time "
          "reached. Run > Stability divides the solver step if a test becomes unstable."),
    ("b", "Results: after the stop or the end, choose the property, the cut plane and the stream particles in "
          "the Flow frame. The force panel lists drag, side force, lift, the three moments and the projected "
          "top and front areas."),
    ("b", "Files: File > Save Setup keeps settings and model; File > Save Test keeps the flow as well. Load "
          "Setup leads straight to a meshed model, Load Test straight to the results. File > Clear starts "
          "afresh."),

    ("h1", "5  Viewport mouse control"),
    ("b", "Hold the left button and drag to pan; the middle button to zoom."),
    ("b", "Hold the right button and drag to rotate about x or y; left and right together to rotate about z."),
    ("b", "Double click any button to reset the view and toggle between the close and the distant view."),
    ("b", "The View menu and the X, Y, Z labels of the Grid frame pick the standard views."),

    ("h1", "6  Help"),
    ("p", "Help > Tutorial Video names the web page with tutorial videos; Help > Technical Support names the "
          "e-mail address for questions. When a test becomes unstable, reload the setup, raise Stability in "
          "the Run menu and start again; if it persists, check the STL model for open or inverted surfaces."),
]

# ----------------------------------------------------------------------------- layout

PAGE_W, PAGE_H = 595.0, 842.0  # A4 in points
MARGIN_L, MARGIN_R, MARGIN_T, MARGIN_B = 64.0, 64.0, 70.0, 64.0
TEXT_W = PAGE_W - MARGIN_L - MARGIN_R

# Advance widths of Helvetica for characters 32..126 (per 1000 units of the font size).
HELVETICA = [
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
    556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
    1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
    667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
    333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
    556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,
]

FONTS = {"F1": "Helvetica", "F2": "Helvetica-Bold", "F3": "Courier"}


def text_width(text, size, font):
    if font == "F3":
        return 0.6 * size * len(text)
    total = sum(HELVETICA[ord(ch) - 32] if 32 <= ord(ch) <= 126 else 556 for ch in text)
    scale = 1.06 if font == "F2" else 1.0  # the bold face runs a little wider
    return total * size * scale / 1000.0


def wrap(text, size, font, width):
    lines, line = [], ""
    for word in text.split():
        candidate = word if not line else line + " " + word
        if text_width(candidate, size, font) <= width or not line:
            line = candidate
        else:
            lines.append(line)
            line = word
    if line:
        lines.append(line)
    return lines


def pdf_string(text):
    out = []
    for byte in text.encode("cp1252"):
        ch = chr(byte)
        if ch in "()\\":
            out.append("\\" + ch)
        elif 32 <= byte <= 126:
            out.append(ch)
        else:
            out.append("\\%03o" % byte)
    return "(" + "".join(out) + ")"


class Pages:
    def __init__(self):
        self.pages = []
        self.ops = None
        self.y = 0.0
        self.new_page()

    def new_page(self):
        self.ops = []
        self.pages.append(self.ops)
        self.y = PAGE_H - MARGIN_T
        number = len(self.pages)
        footer = "Zephyrion guide - page %d" % number
        self.text(PAGE_W / 2 - text_width(footer, 8, "F1") / 2, MARGIN_B / 2, footer, "F1", 8)

    def text(self, x, y, s, font, size):
        self.ops.append("BT /%s %.1f Tf %.2f %.2f Td %s Tj ET" % (font, size, x, y, pdf_string(s)))

    def need(self, height):
        if self.y - height < MARGIN_B:
            self.new_page()

    def block(self, lines, font, size, leading, indent=0.0, first_prefix=None):
        for i, line in enumerate(lines):
            self.need(leading)
            self.y -= leading
            if i == 0 and first_prefix:
                self.text(MARGIN_L + indent - 12, self.y, first_prefix, "F1", size)
            self.text(MARGIN_L + indent, self.y, line, font, size)


def render():
    pages = Pages()
    pages.y -= 40
    pages.text(MARGIN_L, pages.y, TITLE, "F2", 22)
    pages.y -= 24
    pages.text(MARGIN_L, pages.y, SUBTITLE, "F1", 12)
    pages.y -= 8
    pages.ops.append("0.6 G 0.8 w %.1f %.1f m %.1f %.1f l S" % (MARGIN_L, pages.y, PAGE_W - MARGIN_R, pages.y))
    pages.y -= 6
    for kind, text in CONTENT:
        if kind == "h1":
            pages.need(60)
            pages.y -= 14
            pages.block(wrap(text, 15, "F2", TEXT_W), "F2", 15, 19)
            pages.y -= 2
        elif kind == "h2":
            pages.need(40)
            pages.y -= 6
            pages.block(wrap(text, 12, "F2", TEXT_W), "F2", 12, 16)
        elif kind == "p":
            pages.block(wrap(text, 10.5, "F1", TEXT_W), "F1", 10.5, 14.5)
            pages.y -= 5
        elif kind == "b":
            pages.block(wrap(text, 10.5, "F1", TEXT_W - 18), "F1", 10.5, 14.5, indent=18, first_prefix="\u2022")
            pages.y -= 3
        elif kind == "c":
            pages.y -= 2
            pages.block([text], "F3", 10, 14, indent=18)
            pages.y -= 6
    return pages.pages


def write_pdf(pages, path):
    objects = []  # bodies, object number = index + 1

    def add(body):
        objects.append(body)
        return len(objects)

    font_ids = {name: add("<< /Type /Font /Subtype /Type1 /BaseFont /%s /Encoding /WinAnsiEncoding >>" % base)
                for name, base in FONTS.items()}
    pages_id = add(None)  # filled in below
    page_ids = []
    for ops in pages:
        stream = zlib.compress("\n".join(ops).encode("latin-1"))
        content_id = add(b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(stream) + stream + b"\nendstream")
        resources = " ".join("/%s %d 0 R" % (name, i) for name, i in font_ids.items())
        page_ids.append(add("<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %d %d] /Resources << /Font << %s >> >> "
                            "/Contents %d 0 R >>" % (pages_id, PAGE_W, PAGE_H, resources, content_id)))
    objects[pages_id - 1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (
        " ".join("%d 0 R" % i for i in page_ids), len(page_ids))
    info_id = add("<< /Title %s /Producer (docs/make_guide.py) >>" % pdf_string("Zephyrion Guide"))
    catalog_id = add("<< /Type /Catalog /Pages %d 0 R >>" % pages_id)

    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        data = body if isinstance(body, bytes) else body.encode("latin-1")
        out += b"%d 0 obj\n" % number + data + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root %d 0 R /Info %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (
        len(objects) + 1, catalog_id, info_id, xref)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(out)
    os.replace(tmp, path)


if __name__ == "__main__":
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "Guide.pdf")
    write_pdf(render(), target)
    print("wrote", target)
