"""Type hints of the zephyrion module."""

import os
from typing import Callable, List, Literal, Optional, Tuple, TypedDict, Union

import numpy as np
import numpy.typing as npt

__version__: str

Level = Literal["fine", "coarse"]
Vector = Tuple[float, float, float]

class Error(Exception):
    """A failure the program reports with an error number (e.g. 62: the file ends early)."""

    number: int
    text: str
    def __init__(self, number: int, text: str) -> None: ...

def solver_folder() -> str:
    """The folder libzpr-cpu.so is loaded from ('' when the loader's search path decides)."""

def samples_folder() -> str:
    """The folder of the sample bodies and setups: beside the installed package, else in the
    build tree the module was built in. Raises FileNotFoundError when neither exists."""

class MeshReport:
    """What building the cut-cell mesh found."""

    surface_area: float
    """Body surface in grid units squared."""
    solid_cells: int
    """Fine cells inside the body."""
    skipped_facets: int
    """Facets outside the tunnel, left out of the mesh."""

class Surface(TypedDict):
    """Tunnel.surface(): one row per facet, in the model's order."""

    centroid: npt.NDArray[np.float64]
    """(n, 3) m, from the tunnel centre (the free stream flows towards -x, z is up)."""
    normal: npt.NDArray[np.float32]
    """(n, 3) the outward unit normal."""
    area: npt.NDArray[np.float64]
    """(n,) m^2."""
    pressure: npt.NDArray[np.float32]
    """(n,) Pa: the fine cell of the centroid, one cell off the surface, its wall cells as the
    refresh reflects them (NaN for a centroid off the tunnel arrays)."""
    pressure_coefficient: npt.NDArray[np.float32]
    """(n,) (p - p_inf) / (gamma/2 p_inf M^2)."""

class Model:
    """A body read from an STL file, centred and sized in metres."""

    @staticmethod
    def load(
        path: str, unit: Literal["mm", "cm", "m", "yd", "ft", "in"] = "m", deflection: float = 0.25
    ) -> Model:
        """Reads a model file whose coordinates are in `unit`: STL, ASCII or binary (the
        format is read from the content), OBJ, PLY, OFF, 3MF, glTF (.gltf, .glb), or
        STEP (.step, .stp) and IGES (.iges, .igs), whose coordinates are millimetres
        (unit='mm') and whose surfaces are tessellated to within `deflection` grid units
        (the model spans 240, a fine cell is 1; 0.01 to 1). Raises Error with the
        program's number for a damaged file or one that is not its extension's format."""
    @property
    def facet_count(self) -> int:
        """Facets of the model."""
    @property
    def size(self) -> Vector:
        """Length (x), width (y) and height (z) in metres."""
    @property
    def diameter(self) -> float:
        """Metres spanned by the 240-grid-unit bounding sphere."""
    @property
    def grid_spacing(self) -> float:
        """Metres between two coarse grid lines (diameter / 9.6)."""
    def scale(self, factor: float) -> None:
        """Scales the model's size in metres by `factor`."""
    def set_length(self, metres: float) -> None:
        """Sizes the model so that its length along x is `metres`."""
    attitude: Tuple[int, int, int]
    """Roll, pitch and yaw in whole degrees, applied to the model as it was before the first turn."""
    def swap_axes(self, axes: Literal["xy", "yz", "zx", "-x", "-y", "-z"]) -> None:
        """Swaps two axes ('xy', 'yz', 'zx') or mirrors one ('-x', '-y', '-z'); the winding stays outward."""
    def ground(self) -> None:
        """Puts the model on the tunnel floor (a ground plane in the run)."""
    @property
    def grounded(self) -> bool:
        """Whether the model stands on the tunnel floor."""
    colour: Tuple[int, int, int]
    """Red, green, blue in 0..255."""
    def refine(self) -> int:
        """Splits facets until no edge is longer than one grid unit; returns the facet count."""
    def save(self, path: str, binary: bool = True) -> None:
        """Writes the model as an STL file in metres."""
    def check(self) -> ModelCheck:
        """The model check Model.load runs (its warnings are UserWarnings there)."""
    def repair(self) -> RepairReport:
        """Removes duplicate and zero-area facets, orients all facets alike and outward and fills
        the holes; refine() again afterwards where the model was refined."""

class ModelCheck:
    """What the model check found: counts of faulty edges and facets, the shells, the
    self-intersections and the volume the facets enclose."""

    facets: int
    open_edges: int
    """Edges of one facet."""
    multiple_edges: int
    """Edges shared by three or more facets."""
    turned_facets: int
    """Facets whose winding disagrees with their neighbours'."""
    reversed_normals: int
    """Facets whose normal points against their winding."""
    zero_area_facets: int
    duplicate_facets: int
    shells: int
    """Parts connected through edges of two facets."""
    inside_out_shells: int
    """Closed shells whose facets face inwards."""
    self_intersections: Optional[int]
    """Pairs of facets that cross each other; None when not counted (a large model)."""
    enclosed_volume: float
    """Volume the facets enclose in m^3 (negative when they face inwards)."""
    sound: bool
    """Closed, oriented alike and outward, nothing doubled or empty."""
    warnings: List[str]
    lines: List[str]
    """The lines the window's log shows."""

class RepairReport:
    """What Model.repair() changed."""

    facets_before: int
    facets_after: int
    removed_duplicates: int
    removed_zero_area: int
    turned_facets: int
    holes_filled: int
    fill_facets: int
    holes_left: int
    seconds: float
    refused: bool
    """The mended model would have had more faulty edges than the model: it stays as it was."""
    lines: List[str]

class Result:
    """What a run ends with, or a loaded test holds. Forces in N (x along the tunnel, drag is
    -forces[0], lift forces[2]), moments in N m about the tunnel centre, areas in m^2."""

    outcome: Literal["completed", "stopped", "loaded"]
    """'completed' (stop time reached or forces settled), 'stopped' (progress returned False),
    or 'loaded' (read from a test file, not run since)."""
    settled: bool
    """The run ended because its forces settled (run(until_settled=...))."""
    forces: Vector
    """Fx, Fy, Fz in N."""
    moments: Vector
    """Mx, My, Mz in N m about the tunnel centre."""
    coefficients: Optional[Tuple[float, float, float, float, float, float]]
    """Drag, side force, lift, roll, pitch and yaw coefficients (the force panel's), from the
    dynamic pressure, the front area and the body's length; None when one of them is zero."""
    settled_by: Optional[Literal["steady", "mean"]]
    """How the forces settled: 'steady' (drag and lift moved less than the tolerance over the
    last 20 refreshes), 'mean' (the means of the last two windows of 20 agreed, without a
    drift), or None (the run reached its stop time, was stopped, or was loaded)."""
    mean_forces: Optional[Vector]
    """Fx, Fy, Fz in N, the means over the last 20 refreshes; None without a history."""
    mean_coefficients: Optional[Tuple[float, float, float, float, float, float]]
    """The six coefficients (as coefficients) of the means over the last 20 refreshes;
    None without a history or a reference."""
    swing: Optional[Tuple[float, float, float, float, float, float]]
    """How far each of the six coefficients swings about its mean over the last 20 refreshes
    (half of largest minus smallest, never negative); None as mean_coefficients."""
    lift_to_drag: float
    """Lift over drag."""
    top_area: float
    """Projected area seen from above in m^2 (hidden surfaces included)."""
    front_area: float
    """Projected area seen from the front in m^2 (hidden surfaces included)."""
    dynamic_pressure: float
    """Free-stream dynamic pressure in Pa."""
    run_time: float
    """Seconds of simulated time reached."""
    @property
    def history(self) -> npt.NDArray[np.float64]:
        """One row per refresh: time, fx, fy, fz, mx, my, mz, lift-to-drag, force change (the
        largest relative change of drag and lift over the settle window; NaN until it has two points)."""
    @property
    def residuals(self) -> npt.NDArray[np.float64]:
        """One row per refresh of a steady test (tunnel.steady = 1): the root-mean-square change of
        density and of energy over the refresh's last cycle on the fine level, then on the coarse
        level, each relative to the test's first cycle's; NaN for a time-accurate refresh."""

class Tunnel:
    """The wind tunnel with its flow arrays (about 2 GB). One Tunnel exists at a
    time in a process; a new one reuses the arrays once the previous is deleted,
    and making one while another lives raises RuntimeError. A setting given a
    value outside its range (the window's), not finite or not a number raises
    ValueError and keeps its value."""

    mach: float
    """Free-stream Mach number."""
    static_pressure: float
    """Free-stream static pressure in hPa."""
    static_temperature: float
    """Free-stream static temperature in K."""
    gas_constant: float
    """Specific gas constant in J/(kg K)."""
    heat_ratio: float
    """Ratio of specific heats."""
    time_step: float
    """Milliseconds of simulated time between refreshes."""
    stop_time: float
    """Seconds of simulated time the run goes to."""
    stability: int
    """1 Low, 2 Medium, 3 High; set by number or by name ('Low', 'Medium', 'High')."""
    order: Literal[1, 2]
    """Second-Order Accuracy: order must be 1 (first) or 2 (second); setup and test
    files keep it. A run with 2 on a solver library without its entries raises Error."""
    steady: Literal[0, 1]
    """Steady Flow: steady must be 0 (time-accurate) or 1 (steady); setup and test
    files keep it. A run with 1 on a solver library without its entries raises Error.
    A steady test counts each cycle as one solver step of run time, with a refresh every
    cycle."""
    processor: Literal["cpu1", "cpu", "gpu"]
    """'cpu1' (one core), 'cpu' (all cores) or 'gpu'."""
    @property
    def run_time(self) -> float:
        """Seconds of simulated time reached."""
    @property
    def solver_time_step(self) -> float:
        """Simulated seconds per solver step of the last run."""
    def __init__(self) -> None: ...
    def advise_stop_time(self) -> float:
        """Sets the stop time (and the time step) the window advises for the meshed model."""
    def mesh(self, model: Model) -> MeshReport:
        """Takes a copy of the model and builds the cut-cell mesh; a new test starts."""
    def run(
        self,
        progress: Optional[Callable[[float, Vector], Optional[bool]]] = None,
        until_settled: Union[None, bool, float] = None,
        checkpoint: Union[None, str, os.PathLike[str]] = None,
        every: float = 600.0,
    ) -> Result:
        """Runs the test to the stop time with the same run driver as the window and zpr-run.
        `progress(time, forces)` is called at each refresh, the last one included (once for
        each run time); returning False stops the run, except at the last call.
        Ctrl+C stops it cleanly and raises KeyboardInterrupt once it has ended. The GIL is
        released while the solver works. Calling run() again continues the test.
        `until_settled` ends the run once drag and lift change by less than a tolerance over
        the last 20 refreshes: True for 1e-3, a number for that tolerance. As zpr-run does, it
        shortens time_step so that the stop time leaves room for three such windows.
        `checkpoint` (a path, NAME.tst say) gets a checkpoint every `every` seconds of wall time,
        at the next refresh (0: only on Ctrl+C): the test file with what the run needs to go on
        exactly (a test file). Ctrl+C then ends the run at the next refresh with a checkpoint written
        (a second Ctrl+C at once) before KeyboardInterrupt. load_test(checkpoint) and run() go
        on to the numbers of a run never stopped. A completed run removes the checkpoint; one
        that cannot be written is a RuntimeWarning and the run goes on."""
    def result(self) -> Result:
        """The results held now (of the last run, or of a loaded test) without running; the same
        Result as run() returns. RuntimeError when there are none."""
    def save_setup(self, path: str) -> None:
        """Writes the meshed model and the settings as a setup file (.stp)."""
    def save_test(self, path: str) -> None:
        """Writes the setup and the current flow of both levels as a test file (.tst), and the force
        history beside it (NAME_history.csv), as the window and zpr-run do."""
    def load_setup(self, path: str) -> Model:
        """Reads a setup file (settings, model) and meshes it; returns the model. The processor
        stays this tunnel's. Raises Error for a damaged file or one of another kind."""
    def load_test(self, path: str) -> Model:
        """Reads a test file as the window's Load Test does: settings, model and mesh, the stored
        flow, the force history beside it (NAME_history.csv, when there is one) and one refresh,
        so that result() gives the forces it was saved with; run() continues it (a checkpoint
        exactly as its run would have gone on). Returns the model."""
    def export_flow(self, base: str) -> None:
        """Writes base.vtm with both levels and the body for ParaView (SI units)."""
    def state(self, level: Level = "fine") -> npt.NDArray[np.float32]:
        """The conserved state (rho, rho u, rho v, rho w, rho E), non-dimensional, shape
        (252, 252, 252, 5), indexed [x, y, z, component]. A view of the session's array,
        not a copy: writes change the flow."""
    def geometry(self) -> npt.NDArray[np.float32]:
        """The fine level's cell geometry (flag, nx, ny, nz), a view, not a copy."""
    def density(self, level: Level = "fine") -> npt.NDArray[np.float32]:
        """Density in kg/m^3 of every cell. Computed from the state: a copy.
        At the fine level's wall cells: the state the refresh reflects there, from which the
        program derives its properties and forces (state() keeps the solver's own)."""
    def pressure(self, level: Level = "fine") -> npt.NDArray[np.float32]:
        """Static pressure in Pa. Computed from the state: a copy.
        At the fine level's wall cells: the state the refresh reflects there, from which the
        program derives its properties and forces (state() keeps the solver's own)."""
    def temperature(self, level: Level = "fine") -> npt.NDArray[np.float32]:
        """Static temperature in K. Computed from the state: a copy.
        At the fine level's wall cells: the state the refresh reflects there, from which the
        program derives its properties and forces (state() keeps the solver's own)."""
    def mach_number(self, level: Level = "fine") -> npt.NDArray[np.float32]:
        """Local Mach number. Computed from the state: a copy.
        At the fine level's wall cells: the state the refresh reflects there, from which the
        program derives its properties and forces (state() keeps the solver's own)."""
    def velocity(self, level: Level = "fine") -> npt.NDArray[np.float32]:
        """Velocity in m/s, shape (252, 252, 252, 3). Computed from the state: a copy.
        At the fine level's wall cells: the state the refresh reflects there, from which the
        program derives its properties and forces (state() keeps the solver's own)."""
    def cell_centres(self, level: Level = "fine") -> npt.NDArray[np.float64]:
        """Cell centres along one axis in metres (the same on x, y and z), 252 values."""
    def solid_mask(self) -> npt.NDArray[np.bool_]:
        """True for the fine cells inside the body, shape (252, 252, 252). A copy."""
    def surface(self) -> Surface:
        """The body's facets with the pressures the force integration reads, as a dict of NumPy
        arrays, one row per facet in the model's order (see Surface). The force on the body is
        the sum of -(pressure - p_inf) * area * normal: result().forces. RuntimeError before
        the test has a flow."""

class Setup:
    """Setup files (.stp): the model and the tunnel settings, as the window and zpr-run read them."""

    @staticmethod
    def save(tunnel: Tunnel, path: str) -> None:
        """Writes the tunnel's meshed model and settings as a setup file."""
    @staticmethod
    def load(tunnel: Tunnel, path: str) -> Model:
        """Reads a setup file into the tunnel (settings, model, mesh); returns its model."""

class Test:
    """Test files (.tst): a setup with the flow of both levels."""

    @staticmethod
    def save(tunnel: Tunnel, path: str) -> None:
        """Writes the tunnel's setup and current flow as a test file."""
    @staticmethod
    def load(tunnel: Tunnel, path: str) -> Model:
        """Reads a test file into the tunnel (settings, model, mesh, flow, force history);
        tunnel.result() then gives the forces it was saved with. Returns its model."""
