"""Real values and words: the module converts as simhost run --real does."""

import numpy as np
import pytest

import brennoquax as bqx


def write_real_csv(path, d, q, theta):
    lines = ["d,q,theta"] + [f"{a!r},{b!r},{c!r}" for a, b, c in zip(d, q, theta)]
    path.write_text("\n".join(lines) + "\n")


def real_values(rng, fl):
    ties = (rng.integers(-(2**31), 2**31 - 1, 400) + 0.5) / 2.0**fl  # halves of a word
    edges = np.array([0.0, 0.1, -0.1, 1 / 3, 2.0**-fl / 2, -(2.0**-fl) / 2, 1.5 * 2.0**-fl,
                      -1.5 * 2.0**-fl, 2.0**(31 - fl), -(2.0**(31 - fl)),
                      2.0**(31 - fl) - 2.0**-fl / 2, -(2.0**(31 - fl)) - 2.0**-fl / 2,
                      1e10, -1e10, 5e-324])
    return np.concatenate([edges, ties, rng.uniform(-1.2, 1.2, 400) * 2.0**(31 - fl)])


@pytest.mark.parametrize("fl", [1, 12, 24, 29])
def test_to_q_rounds_and_saturates_as_simhost(fl, tmp_path, simhost):
    values = real_values(np.random.default_rng(fl), fl)
    # With theta 0 the block gives alpha = d and beta = q exactly: the words simhost read.
    write_real_csv(tmp_path / "in.csv", values, -values, np.zeros_like(values))
    simhost(["run", "--real", "--fl", str(fl), "--in", "in.csv", "--out", "out.npy"])
    read = np.load(tmp_path / "out.npy")
    with pytest.warns(RuntimeWarning, match="saturated"):
        np.testing.assert_array_equal(bqx.to_q(values, fl), read[:, 0])
    with pytest.warns(RuntimeWarning, match="saturated"):
        np.testing.assert_array_equal(bqx.to_q(-values, fl), read[:, 1])
    # One number at a time gives the same words.
    with pytest.warns(RuntimeWarning):
        assert [bqx.to_q(float(v), fl) for v in values[:15]] == read[:15, 0].tolist()


@pytest.mark.parametrize("fl", [2, 16, 24, 29])
def test_angle_to_q_reduces_and_rounds_as_simhost(fl, tmp_path, simhost):
    rng = np.random.default_rng(fl)
    angles = np.concatenate([
        [0.0, 0.25, 4.25, -4.25, 1e6 + 0.3, -0.9999999999, 0.5, -0.5, 1e300],
        (rng.integers(-(2**31), 2**31 - 1, 300) + 0.5) / 2.0**fl,
        rng.uniform(-20, 20, 600),
    ])
    # With d = 1.0 and q = 0 the block gives the cosine and the sine of the angle simhost read.
    write_real_csv(tmp_path / "in.csv", np.ones_like(angles), np.zeros_like(angles), angles)
    simhost(["run", "--real", "--fl", str(fl), "--in", "in.csv", "--out", "out.npy"])
    read = np.load(tmp_path / "out.npy")
    sin, cos = bqx.sin_cos(bqx.angle_to_q(angles, fl), fl)
    np.testing.assert_array_equal(cos, read[:, 0])
    np.testing.assert_array_equal(sin, read[:, 1])


def test_to_real_is_the_value_simhost_prints(tmp_path, simhost):
    fl = 24
    rng = np.random.default_rng(1)
    d, q, theta = (rng.integers(-(2**31), 2**31, 500, dtype=np.int32) for _ in range(3))
    np.save(tmp_path / "in.npy", np.stack([d, q, theta], axis=1))
    printed = simhost(["run", "--real", "--fl", str(fl), "--in", "in.npy"])
    values = np.array([[float(x) for x in line.split(",")] for line in printed.splitlines()[1:]])
    alpha, beta = bqx.inverse_park(d, q, theta, fl)
    np.testing.assert_array_equal(bqx.to_real(alpha, fl), values[:, 0])
    np.testing.assert_array_equal(bqx.to_real(beta, fl), values[:, 1])
    assert bqx.to_q(bqx.to_real(alpha, fl), fl).tolist() == alpha.tolist()
    assert type(bqx.to_real(np.int32(-3), 1)) is np.float64 and bqx.to_real(-3, 1) == -1.5


def test_saturation_is_counted_in_a_warning():
    with pytest.warns(RuntimeWarning, match=r"to_q: 2 of 3 values lie beyond the range of Q24"):
        words = bqx.to_q([200.0, 0.5, -200.0], 24)
    assert words.tolist() == [2**31 - 1, 2**23, -(2**31)]
