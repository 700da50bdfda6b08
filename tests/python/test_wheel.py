"""The wheel: built from the installed package, the same bytes twice, and installed into a fresh
virtual environment, where it imports from another folder."""

import os
import subprocess
import sys
import zipfile

import pytest

from conftest import SOURCE


def needed(name):
    value = os.environ.get(name)
    if not value:
        pytest.skip(f"{name} is not set (the tests run through ctest)")
    return value


def make_wheel(stage, out, epoch):
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch))
    done = subprocess.run(
        [sys.executable, SOURCE / "python" / "make_wheel.py",
         "--package", stage / "lib/python3/dist-packages/brennoquax",
         "--version", needed("BQX_VERSION"), "--out", out],
        env=env, capture_output=True, text=True, check=True)
    return done.stdout.strip()


def test_wheel_installs_into_a_fresh_venv_and_imports(tmp_path):
    stage = tmp_path / "stage"
    subprocess.run([needed("BQX_CMAKE"), "--install", needed("BQX_BUILD"), "--component", "python",
                    "--prefix", stage, "--strip"], check=True, capture_output=True)
    wheel = make_wheel(stage, tmp_path / "wheel", 1700000000)
    again = make_wheel(stage, tmp_path / "again", 1700000000)
    assert open(wheel, "rb").read() == open(again, "rb").read(), "the wheel is not reproducible"
    with zipfile.ZipFile(wheel) as archive:
        names = archive.namelist()
        assert names[:-1] == sorted(names[:-1]) and names[-1].endswith(".dist-info/RECORD")
        assert {info.date_time for info in archive.infolist()} == {(2023, 11, 14, 22, 13, 20)}
    assert any(n.startswith("brennoquax/_brennoquax.") and n.endswith(".so") for n in names)
    assert "brennoquax/_brennoquax.pyi" in names and "brennoquax/py.typed" in names

    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv], check=True)
    python = venv / "bin" / "python"
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["PIP_DISABLE_PIP_VERSION_CHECK"] = "1"
    subprocess.run([python, "-m", "pip", "install", "--no-index", "--no-cache-dir", "-q", wheel],
                   check=True, env=env)
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    script = ("import brennoquax as b; print(b.__file__); print(b.__version__); "
              "print(*b.inverse_park(2**23, -2**22, 1398101, 24))")
    done = subprocess.run([python, "-c", script], cwd=elsewhere, env=env, capture_output=True,
                          text=True, check=True)
    where, version, words = done.stdout.splitlines()
    assert where.startswith(str(venv)), where
    assert version == needed("BQX_VERSION")
    assert words == "9361900 561929"
