"""Zephyrion, the desktop wind tunnel, for scripts, notebooks and design loops.

    import zephyrion as z
    model = z.Model.load("sphere.stl")
    tunnel = z.Tunnel()
    tunnel.mach = 0.8
    tunnel.mesh(model)
    result = tunnel.run(progress=lambda t, f: print(t, f))

The solver libraries are looked for in $ZEPHYRION_SOLVER_DIR, then beside the
installed package (<prefix>/lib/zephyrion), then in the build tree the module
was built in; see solver_folder(). The sample bodies (sphere.stl, cone.stl, ...)
and setups are in samples_folder().
"""

import os

from ._core import Error, MeshReport, Model, ModelCheck, RepairReport, Result, Tunnel, __version__, solver_folder

__all__ = [
    "Error",
    "MeshReport",
    "Model",
    "ModelCheck",
    "RepairReport",
    "Result",
    "Setup",
    "Test",
    "Tunnel",
    "__version__",
    "samples_folder",
    "solver_folder",
]

# Both relative to this file's folder, written in when the module is built: the
# installed layout (<prefix>/share/zephyrion/samples) and the build tree's.
_SAMPLES_FROM_MODULE = ("@ZPR_SAMPLES_FROM_MODULE@", "@ZPR_SAMPLES_FROM_BUILD_MODULE@")


def samples_folder() -> str:
    """The folder of the sample bodies and setups: beside the installed package
    (<prefix>/share/zephyrion/samples), else in the build tree the module was built
    in (build/share/zephyrion/samples). Raises FileNotFoundError when neither exists."""
    here = os.path.dirname(os.path.abspath(__file__))
    candidates = [os.path.normpath(os.path.join(here, relative)) for relative in _SAMPLES_FROM_MODULE]
    for folder in candidates:
        if os.path.isdir(folder):
            return folder
    raise FileNotFoundError("no sample folder: neither " + " nor ".join(candidates) + " exists")


class Setup:
    """Setup files (.stp): the model and the tunnel settings, as the window and zpr-run read them."""

    @staticmethod
    def save(tunnel: Tunnel, path: str) -> None:
        """Writes the tunnel's meshed model and settings as a setup file."""
        tunnel.save_setup(path)

    @staticmethod
    def load(tunnel: Tunnel, path: str) -> Model:
        """Reads a setup file into the tunnel (settings, model, mesh); returns its model."""
        return tunnel.load_setup(path)


class Test:
    """Test files (.tst): a setup with the flow of both levels."""

    @staticmethod
    def save(tunnel: Tunnel, path: str) -> None:
        """Writes the tunnel's setup and current flow as a test file."""
        tunnel.save_test(path)

    @staticmethod
    def load(tunnel: Tunnel, path: str) -> Model:
        """Reads a test file into the tunnel (settings, model, mesh, flow, force history);
        tunnel.result() then gives the forces it was saved with. Returns its model."""
        return tunnel.load_test(path)
