"""The module's words: those of simhost run and of the vector file, over broadcasting and out=."""

import sys
import threading
import time
import tracemalloc

import numpy as np
import pytest

import brennoquax as bqx
from conftest import SOURCE

EDGES = np.array([0, 1, -1, 2**31 - 1, -(2**31), 2**30, -(2**30), 2**22, -(2**22)], np.int32)


def random_words(rng, n):
    """n words over the whole int32 range, with the edge words in every combination first."""
    d, q, theta = (e.ravel() for e in np.meshgrid(EDGES, EDGES, EDGES, indexing="ij"))
    rest = [rng.integers(-(2**31), 2**31, n, dtype=np.int32) for _ in range(3)]
    return [np.concatenate([e, r]).astype(np.int32) for e, r in zip((d, q, theta), rest)]


@pytest.mark.parametrize("fl", [1, 9, 15, 24, 29])
def test_words_are_those_of_simhost(fl, words_of_simhost):
    d, q, theta = random_words(np.random.default_rng(fl), 4000)
    alpha, beta = bqx.inverse_park(d, q, theta, fl)
    want_alpha, want_beta = words_of_simhost(d, q, theta, fl)
    np.testing.assert_array_equal(alpha, want_alpha)
    np.testing.assert_array_equal(beta, want_beta)


def vector_groups():
    words = np.fromfile(SOURCE / "tests/target/inverse_park_vectors.bin", "<i4")
    groups, at = [], 3
    for _ in range(words[2]):
        fl, n = int(words[at]), int(words[at + 1])
        columns = words[at + 2 : at + 2 + 5 * n].reshape(5, n)
        groups.append((fl, columns))
        at += 2 + 5 * n
    assert at == len(words)
    return groups


def test_words_are_those_of_the_vector_file():
    groups = vector_groups()
    assert [fl for fl, _ in groups] == list(range(bqx.MIN_FRACTION_LENGTH, bqx.MAX_FRACTION_LENGTH + 1))
    for fl, (d, q, theta, alpha, beta) in groups:
        got_alpha, got_beta = bqx.inverse_park(d.copy(), q.copy(), theta.copy(), fl)
        np.testing.assert_array_equal(got_alpha, alpha, err_msg=f"alpha at fl {fl}")
        np.testing.assert_array_equal(got_beta, beta, err_msg=f"beta at fl {fl}")


def test_one_element_gives_numpy_scalars():
    # The kernel's example at fl 24: d = 0.5, q = -0.25, theta just under 1/12 revolution.
    for args in [(2**23, -(2**22), 1398101), (np.int32(2**23), np.int32(-(2**22)), np.int32(1398101)),
                 (np.array(2**23, np.int32), -(2**22), np.array(1398101, np.int32))]:
        alpha, beta = bqx.inverse_park(*args, 24)
        assert type(alpha) is np.int32 and type(beta) is np.int32
        assert (alpha, beta) == (9361900, 561929)
    assert bqx.inverse_park(-5, 3, 1398101, fl=24) == (-6, -1)


@pytest.mark.parametrize("shapes", [
    ((), (7,), (7,)),
    ((5000,), (), (5000,)),          # a repeated input longer than one buffer
    ((3, 1), (1, 4), (4,)),
    ((2, 3, 4), (3, 1), (4,)),
    ((2, 1, 4100), (3, 1), (4100,)),
    ((1,), (6,), (1,)),
    ((0,), (), (0,)),
    ((4, 0), (4, 1), ()),
])
def test_broadcasting_gives_the_words_of_the_full_arrays(shapes):
    rng = np.random.default_rng(len(shapes[0]))
    d, q, theta = (rng.integers(-(2**31), 2**31, s, dtype=np.int32) for s in shapes)
    full = [np.ascontiguousarray(a) for a in np.broadcast_arrays(d, q, theta)]
    want_alpha, want_beta = bqx.inverse_park(*(a.ravel() for a in full), 20)
    alpha, beta = bqx.inverse_park(d, q, theta, 20)
    assert alpha.shape == beta.shape == full[0].shape
    np.testing.assert_array_equal(alpha.ravel(), want_alpha)
    np.testing.assert_array_equal(beta.ravel(), want_beta)
    out = (np.full(full[0].shape, 7, np.int32), np.full(full[0].shape, 7, np.int32))
    assert all(a is b for a, b in zip(bqx.inverse_park(d, q, theta, 20, out=out), out))
    np.testing.assert_array_equal(out[0].ravel(), want_alpha)
    np.testing.assert_array_equal(out[1].ravel(), want_beta)


def test_outputs_over_inputs_give_the_words_of_separate_ones():
    rng = np.random.default_rng(3)
    base = rng.integers(-(2**31), 2**31, (3, 3000), dtype=np.int32)
    want_alpha, want_beta = bqx.inverse_park(base[0], base[1], base[2], 24)

    d, q, theta = base.copy()
    got = bqx.inverse_park(d, q, theta, 24, out=(q, d))  # swapped over the inputs
    assert got[0] is q and got[1] is d
    np.testing.assert_array_equal(q, want_alpha)
    np.testing.assert_array_equal(d, want_beta)

    # alpha one word above d, beta over theta's second half and more: as though the inputs
    # were read first.
    room = np.zeros(3 * 3000 + 1, np.int32)
    room[:3000], room[3000:6000], room[6000:9000] = base
    d, q, theta = room[:3000], room[3000:6000], room[6000:9000]
    alpha, beta = room[1:3001], np.empty(3000, np.int32)
    bqx.inverse_park(d, q, theta, 24, out=(alpha, beta))
    np.testing.assert_array_equal(alpha, want_alpha)
    np.testing.assert_array_equal(beta, want_beta)

    # A row of the output broadcast as an input.
    grid = np.empty((4, 3000), np.int32)
    grid[0] = base[0]
    bqx.inverse_park(grid[0], base[1], base[2], 24, out=(grid, np.empty_like(grid)))
    np.testing.assert_array_equal(grid, np.broadcast_to(want_alpha, grid.shape))


def test_contiguous_inputs_are_not_copied():
    n = 1 << 20
    d, q, theta = (np.arange(n, dtype=np.int32) * k for k in (3, 5, 7))
    alpha, beta = np.empty(n, np.int32), np.empty(n, np.int32)
    tracemalloc.start()
    try:
        bqx.inverse_park(d, q, theta, 24, out=(alpha, beta))
        untouched = tracemalloc.get_traced_memory()[1]
        tracemalloc.reset_peak()
        bqx.inverse_park(d[1:], q[1:], theta[1:], 24, out=(d[:-1], beta[:-1]))  # d is copied
        copied = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert untouched < 64 * 1024
    assert copied >= 4 * (n - 1)  # the measure sees a copy where one is due


def share_of_call_run_beside(call):
    """How much of one call in a worker thread the main thread ran through, from 0 to 1."""
    span = {}

    def worker():
        span["start"] = time.perf_counter()
        call()
        span["end"] = time.perf_counter()

    thread = threading.Thread(target=worker)
    stamps = []
    thread.start()
    while thread.is_alive():
        stamps.append(time.perf_counter())
    thread.join()
    inside = [s for s in stamps if span["start"] < s < span["end"]]
    return (inside[-1] - inside[0]) / (span["end"] - span["start"]) if inside else 0.0


def test_large_calls_release_the_global_lock():
    # While a worker thread is in one long call, the main thread keeps running through most of
    # it; were the lock held, the main thread could run only in the moment before the call
    # began (the switch interval, made short here) and after it ended. A busy machine may
    # keep the main thread off its core for a while: three tries.
    theta = np.arange(1 << 22, dtype=np.int32) * 1021
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-4)
    try:
        shares = []
        for _ in range(3):
            shares.append(share_of_call_run_beside(lambda: bqx.sin_cos(theta, 24)))
            if shares[-1] > 0.5:
                break
    finally:
        sys.setswitchinterval(interval)
    assert shares[-1] > 0.5, f"the main thread waited for the call: {shares}"


def test_sin_cos_are_the_transform_of_one():
    # alpha = q_mul(2^fl, cos) = cos and beta = sin exactly, for every fl up to 30.
    rng = np.random.default_rng(4)
    theta = np.concatenate([EDGES, rng.integers(-(2**31), 2**31, 3000, dtype=np.int32)])
    for fl in range(bqx.MIN_FRACTION_LENGTH, bqx.MAX_FRACTION_LENGTH + 1):
        sin, cos = bqx.sin_cos(theta, fl)
        alpha, beta = bqx.inverse_park(2**fl, 0, theta, fl)
        np.testing.assert_array_equal(cos, alpha, err_msg=f"fl {fl}")
        np.testing.assert_array_equal(sin, beta, err_msg=f"fl {fl}")
    # The kernel's worked example at fl 24, and its sine of the negative angle.
    assert bqx.sin_cos(1398101, 24) == (8388606, 14529496)
    assert bqx.sin_cos(-1398101, 24) == (-8388607, 14529496)


def test_q_mul_is_the_exact_product_cut_to_q():
    rng = np.random.default_rng(5)
    a = np.concatenate([np.repeat(EDGES, len(EDGES)), rng.integers(-(2**31), 2**31, 3000, dtype=np.int32)])
    b = np.concatenate([np.tile(EDGES, len(EDGES)), rng.integers(-(2**31), 2**31, 3000, dtype=np.int32)])
    for fl in range(0, 33):
        want = ((a.astype(np.int64) * b) >> fl).astype(np.int32)  # floor, then wrap
        np.testing.assert_array_equal(bqx.q_mul(a, b, fl), want, err_msg=f"fl {fl}")
    out = np.empty(3, np.int32)
    assert bqx.q_mul(np.array([-3, 3, -1], np.int32), 1, 1, out=out) is out
    assert out.tolist() == [-2, 1, -1]
    assert bqx.q_mul(2**30, 2**30, 29) == -(2**31)
