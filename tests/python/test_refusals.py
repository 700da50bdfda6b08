"""Inputs the module refuses, each with the error that names the fix."""

import numpy as np
import pytest

import brennoquax as bqx

W = np.arange(6, dtype=np.int32)
GRID = np.arange(12, dtype=np.int32).reshape(3, 4)

# (call, error, words of the message that say what to do)
CASES = [
    ("float64 array", lambda: bqx.inverse_park(W.astype(np.float64), W, W, 24),
     TypeError, "brennoquax.to_q(d, fl)"),
    ("float angle", lambda: bqx.inverse_park(W, W, 0.25, 24),
     TypeError, "brennoquax.angle_to_q(theta, fl)"),
    ("int64 array", lambda: bqx.inverse_park(W, W.astype(np.int64), W, 24),
     TypeError, "q.astype(np.int32)"),
    ("int16 scalar", lambda: bqx.sin_cos(np.int16(3), 24), TypeError, "theta.astype(np.int32)"),
    ("big-endian", lambda: bqx.inverse_park(W.astype(">i4"), W, W, 24),
     TypeError, "d.astype(np.int32)"),
    ("list", lambda: bqx.q_mul([1, 2], 3, 24), TypeError, "np.asarray(a, dtype=np.int32)"),
    ("bool", lambda: bqx.q_mul(True, 3, 24), TypeError, "np.asarray(a, dtype=np.int32)"),
    ("Fortran order", lambda: bqx.inverse_park(np.asfortranarray(GRID), GRID, GRID, 24),
     ValueError, "np.ascontiguousarray(d)"),
    ("transpose", lambda: bqx.inverse_park(GRID, GRID.T.copy().T, GRID, 24),
     ValueError, "np.ascontiguousarray(q)"),
    ("slice with a step", lambda: bqx.sin_cos(W[::2], 24), ValueError, "np.ascontiguousarray(theta)"),
    ("unaligned", lambda: bqx.inverse_park(np.frombuffer(bytes(13), np.int32, 3, 1), 0, 0, 24),
     ValueError, "d.copy()"),
    ("int beyond int32", lambda: bqx.inverse_park(2**31, 0, 0, 24), ValueError, "-2147483648 to 2147483647"),
    ("shapes", lambda: bqx.inverse_park(W, W[:5], W, 24), ValueError, "do not broadcast"),
    ("fl too large", lambda: bqx.inverse_park(W, W, W, 31), ValueError, "outside 0 to 30"),
    ("fl negative", lambda: bqx.to_q(0.5, -1), ValueError, "outside 0 to 30"),
    ("q_mul fl", lambda: bqx.q_mul(W, W, 33), ValueError, "outside 0 to 32"),
    ("fl float", lambda: bqx.sin_cos(W, 24.0), TypeError, "fl must be a whole number"),
    ("out not a tuple", lambda: bqx.inverse_park(W, W, W, 24, out=np.empty(6, np.int32)),
     TypeError, "tuple of two int32 arrays"),
    ("out dtype", lambda: bqx.sin_cos(W, 24, out=(np.empty(6), np.empty(6, np.int32))),
     TypeError, "np.empty((6,), dtype=np.int32)"),
    ("out shape", lambda: bqx.q_mul(W, W, 24, out=np.empty(5, np.int32)),
     ValueError, "np.empty((6,), dtype=np.int32)"),
    ("out order", lambda: bqx.q_mul(GRID, GRID, 24, out=np.empty((4, 3), np.int32).T),
     ValueError, "C-contiguous"),
    ("out read-only", lambda: bqx.q_mul(W, W, 24, out=np.frombuffer(bytes(24), np.int32)),
     ValueError, "read-only"),
    ("outs overlap", lambda: bqx.sin_cos(W, 24, out=(W.copy(),) * 2), ValueError, "two separate arrays"),
    ("missing fl", lambda: bqx.inverse_park(W, W, W), TypeError, "missing required argument 'fl'"),
    ("unknown keyword", lambda: bqx.to_real(W, 24, out=None), TypeError, "unexpected keyword"),
    ("to_real float", lambda: bqx.to_real(W.astype(np.float32), 24), TypeError, "not int32"),
    ("to_q complex", lambda: bqx.to_q(np.array([1j]), 24), TypeError, "complex"),
    ("to_q nan", lambda: bqx.to_q(float("nan"), 24), ValueError, "not a finite number"),
    ("to_q inf in array", lambda: bqx.to_q(np.array([[0.0, 1.0], [2.0, -np.inf]]), 24),
     ValueError, "at (1, 1) is -inf"),
    ("angle nan", lambda: bqx.angle_to_q(np.array([np.nan]), 24), ValueError, "not a finite number"),
]


@pytest.mark.parametrize("call, error, fix", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_refusal_names_the_fix(call, error, fix):
    with pytest.raises(error) as raised:
        call()
    assert fix in str(raised.value)
