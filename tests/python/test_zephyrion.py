"""The zephyrion module: the engine driven from Python, checked against zpr-run."""
import filecmp
import math
import os
import re
import signal
import subprocess
import threading

import numpy as np
import pytest

import zephyrion as z

SAMPLES = os.environ.get("ZPR_SAMPLES", "build/share/zephyrion/samples")
ZPR_RUN = os.environ.get("ZPR_RUN", "build/bin/zpr-run")


@pytest.fixture(scope="module")
def tunnel():
    """The process's one tunnel, shared by the tests (each meshes its own model)."""
    return z.Tunnel()


@pytest.fixture(scope="module")
def sphere():
    """The sample sphere as a large body, so that one solver step covers much simulated time."""
    model = z.Model.load(os.path.join(SAMPLES, "sphere.stl"))
    model.set_length(1000.0)
    model.refine()
    return model


def short_test(tunnel, model, steps=3):
    """A test a few solver steps long (a 1000 m body steps about 2.3 ms at Mach 0.8)."""
    tunnel.mach = 0.8
    tunnel.time_step = 2.0
    tunnel.stop_time = 0.0022 * steps
    tunnel.mesh(model)


def test_import_version_and_one_tunnel_per_process(tunnel):
    assert z.__version__.count(".") == 2
    assert os.path.isfile(os.path.join(z.solver_folder(), "libzpr-cpu.so"))
    with pytest.raises(RuntimeError, match="one at a time"):
        z.Tunnel()


def test_samples_folder_is_the_build_trees(tmp_path, monkeypatch):
    # The module was built in this build tree: its samples are the build's, found
    # from the module's own folder whatever the working folder is.
    samples = os.path.abspath(SAMPLES)
    monkeypatch.chdir(tmp_path)
    assert os.path.samefile(z.samples_folder(), samples)
    assert os.path.isfile(os.path.join(z.samples_folder(), "sphere.stl"))


def test_model_loads_sizes_turns_grounds_and_refines(sphere):
    model = z.Model.load(os.path.join(SAMPLES, "sphere.stl"), unit="cm")
    assert model.size == pytest.approx((0.01, 0.01, 0.01))
    model.set_length(2.0)
    assert model.size == pytest.approx((2.0, 2.0, 2.0))
    model.attitude = (0, 10, 0)
    assert model.attitude == (0, 10, 0)
    model.ground()
    assert model.grounded
    before = model.facet_count
    assert model.refine() > before
    assert sphere.size == pytest.approx((1000.0, 1000.0, 1000.0))


def test_progress_callback_sees_refreshes_and_stops_the_run(tunnel, sphere):
    short_test(tunnel, sphere, steps=10)
    seen = []

    def progress(time, forces):
        seen.append((time, forces))
        return len(seen) < 2

    result = tunnel.run(progress=progress)
    assert result.outcome == "stopped"
    assert len(seen) == 2 and seen[0][0] < seen[1][0] < tunnel.stop_time
    # The flow runs along -x: the body is pushed that way.
    assert all(forces[0] < 0 for _, forces in seen)
    assert result.history.shape == (2, 9)
    assert result.history[-1, 1] == pytest.approx(seen[-1][1][0])
    # Stopped: nothing settled, the means are those of the two refreshes there are.
    assert result.settled_by is None
    assert result.mean_forces[0] == pytest.approx(result.history[:, 1].mean())
    assert result.dynamic_pressure == pytest.approx(0.5 * 1.4 * 101325 * 0.8**2, rel=1e-6)


def test_free_stream_in_si_units(tunnel, sphere):
    short_test(tunnel, sphere, steps=10)
    tunnel.run(progress=lambda time, forces: False)
    # A corner of the coarse level far from the body: the stream as it entered.
    cell = (5, 5, 5)
    speed_of_sound = math.sqrt(1.4 * 287.0 * 288.15)
    assert tunnel.density("coarse")[cell] == pytest.approx(101325 / (287.0 * 288.15), rel=1e-5)
    assert tunnel.pressure("coarse")[cell] == pytest.approx(101325, rel=1e-5)
    assert tunnel.temperature("coarse")[cell] == pytest.approx(288.15, rel=1e-5)
    assert tunnel.mach_number("coarse")[cell] == pytest.approx(0.8, rel=1e-5)
    assert tunnel.velocity("coarse")[cell] == pytest.approx([-0.8 * speed_of_sound, 0, 0], rel=1e-5)
    # Cell centres in metres: 1000 m span 240 grid units, the fine centre cell at 0.
    fine, coarse = tunnel.cell_centres("fine"), tunnel.cell_centres("coarse")
    assert fine[125] == 0 and fine[126] == pytest.approx(1000 / 240)
    assert coarse[126] - coarse[125] == pytest.approx(5 * 1000 / 240)
    solid = tunnel.solid_mask()
    assert solid[125, 125, 125] and not solid[5, 5, 5]


def test_state_is_a_view_and_derived_arrays_copy(tunnel, sphere):
    short_test(tunnel, sphere)
    tunnel.run(progress=lambda time, forces: False)
    state = tunnel.state("fine")
    assert not state.flags.owndata and np.shares_memory(state, tunnel.state("fine"))
    density = tunnel.density("fine")
    state[3, 3, 3, 0] *= 2
    assert tunnel.state("fine")[3, 3, 3, 0] == state[3, 3, 3, 0]
    assert tunnel.density("fine")[3, 3, 3] == pytest.approx(2 * density[3, 3, 3])
    assert not np.shares_memory(density, state)


@pytest.mark.parametrize(
    "content, number",
    [
        (b"solid damaged\n  facet normal 0 0 1\n", 62),  # ends inside a facet
        (b"solid damaged\n  outer loop\n", 9),  # a loop before any facet
        (b"\0" * 80 + (3).to_bytes(4, "little") + b"\0" * 60, 0),  # binary, shorter than its count says
    ],
)
def test_damaged_stl_raises_its_number_and_the_session_stays_usable(tmp_path, tunnel, sphere, content, number):
    damaged = tmp_path / "damaged.stl"
    damaged.write_bytes(content)
    with pytest.raises(z.Error) as raised:
        z.Model.load(str(damaged))
    assert raised.value.number == number and raised.value.text
    assert tunnel.mesh(sphere).solid_cells > 0


def test_a_run_from_python_and_from_zpr_run_write_the_same_test_file(tmp_path, tunnel, sphere):
    short_test(tunnel, sphere)
    z.Setup.save(tunnel, str(tmp_path / "item.stp"))
    assert tunnel.run().outcome == "completed"
    z.Test.save(tunnel, str(tmp_path / "python.tst"))
    out = tmp_path / "DAT"
    subprocess.run([ZPR_RUN, "--quiet", "--out", str(out), str(tmp_path / "item.stp")], check=True)
    assert filecmp.cmp(tmp_path / "python.tst", out / "item.tst", shallow=False)
    # The setup reads back with the settings it was written with.
    tunnel.stop_time = 1.0
    model = z.Setup.load(tunnel, str(tmp_path / "item.stp"))
    assert model.facet_count == sphere.facet_count
    assert model.size == pytest.approx(sphere.size, rel=1e-4)  # the file keeps no size: the facets give it
    assert tunnel.stop_time == pytest.approx(0.0066)


def test_ctrl_c_ends_the_run_cleanly(tunnel, sphere):
    short_test(tunnel, sphere, steps=20)
    timer = threading.Timer(1.0, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        tunnel.run()
    timer.join()
    assert 0 < tunnel.run_time < tunnel.stop_time
    assert tunnel.mesh(sphere).solid_cells > 0


def checkpointed_test(tunnel, model):
    """Twelve steps of 2.2 ms with a refresh about every third one."""
    short_test(tunnel, model, steps=12)
    tunnel.time_step = 6.0


def test_a_checkpoint_of_an_interrupted_run_continues_to_the_numbers_of_the_whole_run(tmp_path, tunnel, sphere):
    checkpointed_test(tunnel, sphere)
    whole = tunnel.run(checkpoint=tmp_path / "whole.tst", every=1e-6)
    assert whole.outcome == "completed"
    assert not (tmp_path / "whole.tst").exists(), "a completed run needs no checkpoint"
    z.Test.save(tunnel, str(tmp_path / "whole_end.tst"))

    # Ctrl+C: the run ends at the next refresh with a checkpoint written.
    checkpointed_test(tunnel, sphere)
    checkpoint = str(tmp_path / "run.tst")
    timer = threading.Timer(1.0, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        tunnel.run(checkpoint=checkpoint, every=0)
    timer.join()
    assert 0 < tunnel.run_time < whole.run_time
    assert os.path.getsize(checkpoint) > os.path.getsize(tmp_path / "whole_end.tst")

    tunnel.mesh(sphere)  # nothing of the interrupted run stays in the tunnel
    z.Test.load(tunnel, checkpoint)
    assert tunnel.result().outcome == "loaded"
    continued = tunnel.run()
    assert continued.forces == whole.forces and continued.moments == whole.moments
    assert np.array_equal(continued.history, whole.history, equal_nan=True)
    z.Test.save(tunnel, str(tmp_path / "continued_end.tst"))
    assert filecmp.cmp(tmp_path / "whole_end.tst", tmp_path / "continued_end.tst", shallow=False)


def interior(array):
    """The cells a test file restores (the ghost layers start again from the free stream)."""
    return np.array(array[1:251, 1:251, 1:251])


def test_a_saved_test_loads_with_the_forces_flow_and_history_it_was_saved_with(tmp_path, tunnel, sphere):
    short_test(tunnel, sphere)
    run = tunnel.run()
    path = str(tmp_path / "saved.tst")
    z.Test.save(tunnel, path)
    fine, coarse = interior(tunnel.state("fine")), interior(tunnel.state("coarse"))
    # A new test in between, so that nothing of the saved one is left in the arrays.
    tunnel.mesh(sphere)
    tunnel.run(progress=lambda time, forces: False)
    tunnel.mesh(sphere)
    with pytest.raises(RuntimeError, match="no results"):
        tunnel.result()

    model = z.Test.load(tunnel, path)
    loaded = tunnel.result()
    assert model.facet_count == sphere.facet_count
    assert model.size == pytest.approx(sphere.size, rel=1e-4)
    assert loaded.outcome == "loaded" and not loaded.settled
    assert loaded.forces == run.forces and loaded.moments == run.moments
    assert loaded.coefficients == run.coefficients and loaded.front_area == run.front_area
    assert loaded.run_time == run.run_time == tunnel.run_time
    assert np.array_equal(loaded.history, run.history, equal_nan=True)
    assert np.array_equal(interior(tunnel.state("fine")), fine)
    assert np.array_equal(interior(tunnel.state("coarse")), coarse)
    # The loaded test continues from where it was saved.
    tunnel.stop_time = run.run_time + 0.0022
    assert tunnel.run().run_time > run.run_time


def test_a_test_file_that_is_not_one_raises_and_the_tunnel_stays_usable(tmp_path, tunnel, sphere):
    short_test(tunnel, sphere)
    setup = tmp_path / "a.stp"
    z.Setup.save(tunnel, str(setup))
    with pytest.raises(z.Error, match="Not a Test file") as raised:
        z.Test.load(tunnel, str(setup))
    assert raised.value.number == 59
    # A test's header over a setup's body: the flow it announces is missing.
    cut = bytearray(setup.read_bytes())
    cut[4:7] = b"tst"
    (tmp_path / "cut.tst").write_bytes(cut)
    with pytest.raises(z.Error, match="Test file invalid. Unable to read!"):
        z.Test.load(tunnel, str(tmp_path / "cut.tst"))
    assert tunnel.mesh(sphere).solid_cells > 0


def test_until_settled_ends_the_run_before_its_stop_time(tunnel):
    # The smoke setup: a 29 mm sphere (7 fine cells) in a tunnel sized for a 1 m
    # body at Mach 2, two flow passes (which come before any settling) about 40
    # solver steps. Made 20 times as large, so that its short stop time lies in
    # the stop time's range: the flow in grid units is the same, its times are
    # 20 times as long.
    model = tunnel.load_setup(os.path.join(SAMPLES, "smoke.stp"))
    model.scale(20)
    tunnel.mesh(model)
    tunnel.stability = 1
    tunnel.time_step = 0.3
    tunnel.stop_time = 0.003
    with pytest.raises(ValueError, match="above zero"):
        tunnel.run(until_settled=-1.0)
    result = tunnel.run(until_settled=0.2)
    # Shortened so that the monitor sees three windows of 20 refreshes.
    assert tunnel.time_step == pytest.approx(0.05)
    assert result.outcome == "completed" and result.settled and result.settled_by == "steady"
    assert result.run_time < 0.003
    # The means and swings over the monitor's last window of 20 refreshes.
    window = result.history[-20:]
    assert result.mean_forces == pytest.approx(tuple(window[:, 1:4].mean(axis=0)))
    scale = result.dynamic_pressure * result.front_area
    assert result.mean_coefficients[0] == pytest.approx(-window[:, 1].mean() / scale)
    assert result.swing[0] == pytest.approx((window[:, 1].max() - window[:, 1].min()) / 2 / scale)
    assert min(result.swing) >= 0
    assert np.isnan(result.history[0, 8]) and 0 <= result.history[-1, 8] < 0.2
    drag = result.coefficients[0]
    assert drag == pytest.approx(-result.forces[0] / (result.dynamic_pressure * result.front_area))


# The window's ranges of the typed settings.
RANGES = {
    "mach": (0.1, 25),
    "static_pressure": (0.1, 9500),
    "static_temperature": (100, 1000),
    "gas_constant": (10, 9000),
    "heat_ratio": (1.01, 1.99),
    "time_step": (0.01, 950),
    "stop_time": (0.001, 95),
}


@pytest.mark.parametrize("name", RANGES)
def test_a_setting_outside_its_range_raises_and_keeps_its_value(tunnel, name):
    low, high = RANGES[name]
    before = getattr(tunnel, name)
    message = re.escape(f"{name} must be between {low:g} and {high:g}")
    for bad in (math.nan, math.inf, -math.inf, low * 0.99, high * 1.01, 1e300, str(low), None):
        with pytest.raises(ValueError, match=message):
            setattr(tunnel, name, bad)
        assert getattr(tunnel, name) == before, bad
    # Both ends belong to the range.
    for edge in (low, high, np.float32(low)):
        setattr(tunnel, name, edge)
        assert getattr(tunnel, name) == pytest.approx(edge)
    setattr(tunnel, name, before)


def test_stability_takes_its_number_or_its_name_and_refuses_anything_else(tunnel):
    for value, number in ((1, 1), (np.int64(3), 3), ("Medium", 2), ("High", 3), (2, 2)):
        tunnel.stability = value
        assert tunnel.stability == number
    for bad in (0, 4, 2.0, "medium", True, None):
        with pytest.raises(ValueError, match=re.escape("stability must be 1 (Low), 2 (Medium) or 3 (High)")):
            tunnel.stability = bad
        assert tunnel.stability == 2, bad


@pytest.mark.parametrize(
    "name, good, bad_values, message",
    [
        ("order", (1, 2), (0, 3, 2.0, "2", True, None), "order must be 1 (first) or 2 (second)"),
        ("steady", (0, 1), (2, -1, 1.0, "1", True, None), "steady must be 0 (time-accurate) or 1 (steady)"),
    ],
)
def test_a_scheme_choice_takes_its_two_values_and_a_setup_keeps_it(tmp_path, tunnel, sphere, name, good,
                                                                      bad_values, message):
    unchecked, checked = good
    setattr(tunnel, name, unchecked)
    for bad in bad_values:
        with pytest.raises(ValueError, match=re.escape(message)):
            setattr(tunnel, name, bad)
        assert getattr(tunnel, name) == unchecked, bad
    try:
        setattr(tunnel, name, np.int64(checked))
        tunnel.mesh(sphere)
        z.Setup.save(tunnel, str(tmp_path / "checked.stp"))
        setattr(tunnel, name, unchecked)
        z.Setup.load(tunnel, str(tmp_path / "checked.stp"))
        assert getattr(tunnel, name) == checked
    finally:
        setattr(tunnel, name, unchecked)  # the tunnel is shared by the tests after this one


@pytest.mark.parametrize(
    "time_step, stop_time, answer",
    [
        (5.0, 0.002, False),  # one solver step: the final refresh is the only one, and False there changes nothing
        (2.0, 0.0066, None),  # the last step ends on a refresh: no second call for its time
    ],
)
def test_progress_sees_the_final_refresh_once(tunnel, sphere, time_step, stop_time, answer):
    tunnel.mach = 0.8
    tunnel.time_step = time_step
    tunnel.stop_time = stop_time
    tunnel.mesh(sphere)
    seen = []

    def progress(time, forces):
        seen.append((time, forces))
        return answer

    result = tunnel.run(progress=progress)
    assert result.outcome == "completed"
    assert seen[-1] == (result.run_time, tuple(result.forces))
    times = [time for time, _ in seen]
    assert times == sorted(set(times))
    # Every refresh inside the run leaves a history row; the final one adds none.
    assert len(seen) == max(len(result.history), 1)


def read_appended(path):
    """Every data array of a VTK XML file with raw appended data, by name, shaped
    (values, components)."""
    data = np.memmap(path, dtype=np.uint8, mode="r")
    head = bytes(data[:8192])
    appended = head.index(b'<AppendedData encoding="raw">')
    start = head.index(b"_", appended) + 1
    arrays = {}
    pattern = r'<DataArray type="(\w+)" Name="([^"]+)" NumberOfComponents="(\d+)" format="appended" offset="(\d+)"/>'
    for kind, name, components, offset in re.findall(pattern, head[:appended].decode()):
        at = start + int(offset)
        count = int(np.frombuffer(data[at : at + 8], "<u8")[0])
        values = np.frombuffer(data[at + 8 : at + 8 + count], {"Float32": "<f4", "UInt8": "u1", "Int64": "<i8"}[kind])
        arrays[name] = values.reshape(-1, int(components))
    return arrays


def read_cell_arrays(path):
    """The cell arrays of an exported level (.vti), each indexed [x, y, z] or
    [x, y, z, component] like the tunnel's arrays."""
    return {name: a.reshape(250, 250, 250, -1).transpose(2, 1, 0, 3)  # x fastest in the file
            for name, a in read_appended(path).items()}


def random_gas(shape, rng):
    """Conserved states of a gas with positive density and pressure, moving every way."""
    rho = 0.2 + 2.8 * rng.random(shape, np.float32)
    u = -2.0 + 4.0 * rng.random(shape + (3,), np.float32)
    p = 0.1 + 1.9 * rng.random(shape, np.float32)
    energy = p / 0.4 + 0.5 * rho * (u**2).sum(axis=-1)
    return np.concatenate([rho[..., None], rho[..., None] * u, energy[..., None]], axis=-1)


def test_the_derived_arrays_equal_the_exported_cells_bit_for_bit(tmp_path, tunnel, sphere):
    short_test(tunnel, sphere)
    before = tunnel.static_pressure, tunnel.static_temperature
    tunnel.static_pressure, tunnel.static_temperature = 800.0, 250.0
    try:
        tunnel.run(progress=lambda time, forces: False)
        rng = np.random.default_rng(7)
        for level in ("fine", "coarse"):
            tunnel.state(level)[...] = random_gas((252, 252, 252), rng)
        base = str(tmp_path / "flow")
        tunnel.export_flow(base)
        for level in ("fine", "coarse"):
            exported = read_cell_arrays(f"{base}_{level}.vti")
            for method, name in (("density", "Density"), ("pressure", "Pressure"), ("temperature", "Temperature"),
                                 ("mach_number", "Mach"), ("velocity", "Velocity")):
                ours = getattr(tunnel, method)(level)[1:251, 1:251, 1:251].reshape(250, 250, 250, -1)
                assert np.array_equal(ours.view(np.uint32), exported[name].view(np.uint32)), (level, name)
            del exported
    finally:
        tunnel.static_pressure, tunnel.static_temperature = before
        for f in tmp_path.glob("flow*"):
            f.unlink()


def pressure_force(pressure, area_normals, p_inf):
    """The force of the pressures on the body: minus the outward-normal integral of p - p_inf."""
    return -((pressure.astype(np.float64) - p_inf)[:, None] * area_normals).sum(axis=0)


def reflected_walls(state, geometry):
    """The wall cells and the states the refresh reflects into them, worked out here in
    single precision: the mirror cell's velocity reflected across the normal, its density
    and specific energy kept, in sweep order (a mirror that is an earlier wall cell is
    read reflected)."""
    walls = np.argwhere(geometry[..., 0] == 1.0)  # C order: the sweep order
    n = geometry[walls[:, 0], walls[:, 1], walls[:, 2], 1:4]
    mirrors = np.floor(walls.astype(np.float32) + n + np.float32(0.5)).astype(int)
    assert ((mirrors >= 0) & (mirrors < 252)).all()
    flat = np.ravel_multi_index(walls.T, (252,) * 3)
    mirror_flat = np.ravel_multi_index(mirrors.T, (252,) * 3)
    cells = state.reshape(-1, 5)
    out = cells[flat].copy()
    position = {int(c): i for i, c in enumerate(flat)}

    def reflect(m, normal):
        rho = m[..., 0]
        vel = m[..., 1:4] / rho[..., None]
        e = m[..., 4] / rho
        d = normal[..., 0] * vel[..., 0] + normal[..., 1] * vel[..., 1] + normal[..., 2] * vel[..., 2]
        mom = (vel - np.float32(2.0) * d[..., None] * normal) * rho[..., None]
        return np.concatenate([rho[..., None], mom, (rho * e)[..., None]], axis=-1)

    out[:] = reflect(cells[mirror_flat], n)
    chained = [i for i, m in enumerate(mirror_flat) if m < flat[i] and int(m) in position]
    for i in chained:  # in sweep order, each reading its mirror's final state
        out[i] = reflect(out[position[int(mirror_flat[i])]], n[i])
    return walls, out


def test_surface_pressures_add_up_to_the_forces_and_show_the_reflected_walls(tmp_path, tunnel, sphere):
    short_test(tunnel, sphere)
    with pytest.raises(RuntimeError, match="run the test first"):
        tunnel.surface()
    result = tunnel.run()
    surface = tunnel.surface()
    p_inf = tunnel.static_pressure * 100.0
    n = sphere.facet_count
    assert surface["centroid"].shape == surface["normal"].shape == (n, 3)
    assert surface["area"].shape == surface["pressure"].shape == surface["pressure_coefficient"].shape == (n,)
    assert surface["area"].sum() == pytest.approx(4 * math.pi * 500.0**2, rel=1e-2)
    assert np.all(np.einsum("ij,ij->i", surface["centroid"], surface["normal"]) > 0)  # outward
    q = 0.5 * tunnel.heat_ratio * p_inf * tunnel.mach**2
    assert np.allclose(surface["pressure_coefficient"], (surface["pressure"] - p_inf) / q, rtol=1e-5, atol=1e-6)

    scale = np.abs(result.forces).max()
    forces = pressure_force(surface["pressure"], surface["area"][:, None] * surface["normal"], p_inf)
    assert np.allclose(forces, result.forces, rtol=0, atol=1e-5 * scale)

    # The exported surface integrates to the same forces.
    base = str(tmp_path / "flow")
    tunnel.export_flow(base)
    exported = read_appended(base + "_surface.vtp")
    corners = exported["Points"].astype(np.float64).reshape(-1, 3, 3)
    area_normals = 0.5 * np.cross(corners[:, 1] - corners[:, 0], corners[:, 2] - corners[:, 0])
    assert np.allclose(pressure_force(exported["Pressure"][:, 0], area_normals, p_inf), result.forces,
                       rtol=0, atol=1e-5 * scale)
    assert np.array_equal(exported["Pressure"][:, 0], surface["pressure"])

    # At the wall cells the exported cells and the arrays show the reflected states,
    # not the solver's own, which state() keeps.
    walls, reflected = reflected_walls(np.array(tunnel.state()), np.array(tunnel.geometry()))
    x, y, z = walls.T
    rho_inf = p_inf / (tunnel.gas_constant * tunnel.static_temperature)
    gamma = tunnel.heat_ratio
    speed2 = (reflected[:, 1:4] ** 2).sum(axis=1) / reflected[:, 0] ** 2
    expected_p = (gamma - 1) * (reflected[:, 4] - 0.5 * reflected[:, 0] * speed2) * gamma * p_inf
    ours = tunnel.pressure()
    assert np.allclose(ours[x, y, z], expected_p, rtol=1e-5)
    assert np.allclose(tunnel.density()[x, y, z], reflected[:, 0] * rho_inf, rtol=1e-6)
    own = np.array(tunnel.state())[x, y, z]
    assert not np.allclose(own, reflected, rtol=1e-3), "the fixture's solver states equal the reflected ones"
    fine = read_cell_arrays(base + "_fine.vti")
    inside = (walls >= 1).all(axis=1) & (walls <= 250).all(axis=1)
    assert np.array_equal(fine["Pressure"][x[inside] - 1, y[inside] - 1, z[inside] - 1, 0], ours[x, y, z][inside])
    del fine


def test_an_export_or_the_arrays_between_two_runs_leave_the_continuation_as_it_is(tmp_path, tunnel, sphere):
    def two_runs(name, look):
        short_test(tunnel, sphere, steps=2)
        tunnel.run()
        if look:
            tunnel.export_flow(str(tmp_path / "between"))
            tunnel.pressure(), tunnel.velocity(), tunnel.surface()
        tunnel.stop_time = 0.0022 * 4
        tunnel.run()
        z.Test.save(tunnel, str(tmp_path / name))

    two_runs("plain.tst", False)
    two_runs("looked.tst", True)
    assert filecmp.cmp(tmp_path / "plain.tst", tmp_path / "looked.tst", shallow=False)


def test_models_of_other_formats_load_as_their_stl_and_bad_ones_raise_their_reason(tmp_path, tunnel):
    """An OBJ written here reads as the same body as the sample OBJ's STL twin; the
    sample STEP body comes in at its drawn size and meshes; bad files say why."""
    obj = z.Model.load(os.path.join(SAMPLES, "airship.obj"))
    stl = z.Model.load(os.path.join(SAMPLES, "airship_ascii.stl"))
    assert obj.facet_count == stl.facet_count
    assert obj.size == pytest.approx(stl.size, rel=1e-6)

    step = z.Model.load(os.path.join(SAMPLES, "nosed_cylinder.step"), unit="mm")
    assert step.size == pytest.approx([1.0, 0.2, 0.2], rel=2e-3)
    finer = z.Model.load(os.path.join(SAMPLES, "nosed_cylinder.step"), unit="mm", deflection=0.05)
    assert finer.facet_count > step.facet_count
    step.refine()
    assert tunnel.mesh(step).solid_cells > 0

    with pytest.raises(ValueError, match="deflection must be between 0.01 and 1"):
        z.Model.load(os.path.join(SAMPLES, "nosed_cylinder.step"), deflection=2)
    cases = [
        ("cut.obj", b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n", 59, "It is damaged"),
        ("stl.ply", b"solid x\nendsolid x\n", 0, "not in the PLY format"),
        ("nan.off", b"OFF\n3 1 0\n0 0 0\n1 0 0\nnan 1 0\n3 0 1 2\n", 6, "not a finite number"),
        ("sample.stp", open(os.path.join(SAMPLES, "smoke.stp"), "rb").read(), 0, "Tunnel.load_setup"),
    ]
    for name, content, number, reason in cases:
        bad = tmp_path / name
        bad.write_bytes(content)
        with pytest.raises(z.Error) as raised:
            z.Model.load(str(bad))
        assert raised.value.number == number, name
        assert reason in raised.value.text, raised.value.text
    with pytest.raises(z.Error, match="STEP model, not a Setup file"):
        tunnel.load_setup(os.path.join(SAMPLES, "nosed_cylinder.step"))
