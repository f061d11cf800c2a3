"""The zephyrion module: the engine driven from Python, checked against zpr-run."""
import filecmp
import math
import os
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
    # solver steps.
    tunnel.load_setup(os.path.join(SAMPLES, "smoke.stp"))
    tunnel.stability = 1
    tunnel.time_step = 0.015
    tunnel.stop_time = 0.00015
    with pytest.raises(ValueError, match="above zero"):
        tunnel.run(until_settled=-1.0)
    result = tunnel.run(until_settled=0.2)
    # Shortened so that the monitor sees three windows of 20 refreshes.
    assert tunnel.time_step == pytest.approx(0.0025)
    assert result.outcome == "completed" and result.settled
    assert result.run_time < 0.00015
    assert np.isnan(result.history[0, 8]) and 0 <= result.history[-1, 8] < 0.2
    drag = result.coefficients[0]
    assert drag == pytest.approx(-result.forces[0] / (result.dynamic_pressure * result.front_area))
