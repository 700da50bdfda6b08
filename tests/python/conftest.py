"""What the tests of the Python module share: the built simhost, run as a user runs it."""

import os
import subprocess
from pathlib import Path

import numpy as np
import pytest

SOURCE = Path(__file__).resolve().parents[2]


def simhost_path():
    path = os.environ.get("BQX_SIMHOST")
    if not path:
        pytest.skip("BQX_SIMHOST names no simhost (the tests run through ctest)")
    return path


def run_simhost(args, tmp_path, stdin=None):
    """simhost with ARGS in TMP_PATH; its standard output, failing the test on an error."""
    done = subprocess.run(
        [simhost_path(), *args], cwd=tmp_path, input=stdin, capture_output=True, text=True
    )
    assert done.returncode == 0, done.stderr
    return done.stdout


def simhost_words(d, q, theta, fl, tmp_path, name="in"):
    """(alpha, beta) that `simhost run` gives for the words d, q, theta (1-D, one length)."""
    rows = np.ascontiguousarray(np.stack([d, q, theta], axis=1), dtype=np.int32)
    np.save(tmp_path / f"{name}.npy", rows)
    run_simhost(["run", "--fl", str(fl), "--in", f"{name}.npy", "--out", f"{name}_out.npy"],
                tmp_path)
    out = np.load(tmp_path / f"{name}_out.npy")
    assert out.dtype == np.int32 and out.shape == (len(d), 2)
    return out[:, 0], out[:, 1]


@pytest.fixture
def words_of_simhost(tmp_path):
    return lambda d, q, theta, fl, name="in": simhost_words(d, q, theta, fl, tmp_path, name)


@pytest.fixture
def simhost(tmp_path):
    return lambda args, stdin=None: run_simhost(args, tmp_path, stdin)
