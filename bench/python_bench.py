"""The Python module's speed beside NumPy and the C kernel, measured side by side in one run.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_bench.py [--check]

Arrays of 10^6 elements: inverse_park into preallocated outputs (out=) and into new ones,
against the same transform in NumPy float64 (np.cos, np.sin, four products, a difference and
a sum) and against the C kernel's own time (the C API's bqx_inverse_park over the same arrays
with no Python around it). One element: inverse_park of three Python ints (and of three NumPy
int32 scalars), to_q of a float and to_real of a word, against one NumPy ufunc call on a
scalar (np.sin of a float64 scalar). Every candidate runs once a round, the
rounds interleaved, on one core (BQX_BENCH_CPU, default the last); each figure is the median of
its rounds. With --check, exits 1 when a target is missed: 10^6 elements at least 10 times as
fast as NumPy float64 and within 1.5 times the C kernel's time, one element at most 3 times a
NumPy ufunc call on a scalar.
"""

import os
import statistics
import sys
import time

import numpy as np

import brennoquax as bqx
from brennoquax._brennoquax import _kernel_seconds

N = 1_000_000
FL = 24
ROUNDS = 15
SCALAR_CALLS = 20_000


def pin():
    cpu = int(os.environ.get("BQX_BENCH_CPU", os.cpu_count() - 1))
    os.sched_setaffinity(0, {cpu})
    return cpu


def timed(function, calls=1):
    start = time.perf_counter()
    for _ in range(calls):
        function()
    return (time.perf_counter() - start) / calls


def main():
    check = "--check" in sys.argv[1:]
    cpu = pin()
    rng = np.random.default_rng(1)
    d = bqx.to_q(rng.uniform(-1, 1, N), FL)
    q = bqx.to_q(rng.uniform(-1, 1, N), FL)
    theta = bqx.angle_to_q(rng.uniform(0, 1, N), FL)
    alpha, beta = np.empty(N, np.int32), np.empty(N, np.int32)
    df, qf, thetaf = (bqx.to_real(w, FL) for w in (d, q, theta))
    scalar = np.float64(0.3)
    d1, q1, theta1 = int(d[0]), int(q[0]), int(theta[0])

    def numpy_float64():
        angle = 2 * np.pi * thetaf
        c, s = np.cos(angle), np.sin(angle)
        return df * c - qf * s, qf * c + df * s

    candidates = {
        "module, out=": lambda: timed(lambda: bqx.inverse_park(d, q, theta, FL, out=(alpha, beta))),
        "module, new outputs": lambda: timed(lambda: bqx.inverse_park(d, q, theta, FL)),
        "C kernel": lambda: _kernel_seconds(d, q, theta, FL, 1),
        "NumPy float64": lambda: timed(numpy_float64),
        "module, one element": lambda: timed(lambda: bqx.inverse_park(d1, q1, theta1, FL), SCALAR_CALLS),
        "module, int32 scalars": lambda: timed(lambda: bqx.inverse_park(d[0], q[0], theta[0], FL), SCALAR_CALLS),
        "to_q of a float": lambda: timed(lambda: bqx.to_q(0.3, FL), SCALAR_CALLS),
        "to_real of a word": lambda: timed(lambda: bqx.to_real(d1, FL), SCALAR_CALLS),
        "np.sin of a scalar": lambda: timed(lambda: np.sin(scalar), SCALAR_CALLS),
    }
    for run in candidates.values():  # warm caches, pages and the choice of path
        run()
    rounds = {name: [] for name in candidates}
    for _ in range(ROUNDS):
        for name, run in candidates.items():
            rounds[name].append(run())
    median = {name: statistics.median(times) for name, times in rounds.items()}

    print(f"brennoquax {bqx.__version__}, kernel path {bqx.kernel_path(N)} ({N} elements), "
          f"{bqx.kernel_path(1)} (1 element); CPU {cpu}; median of {ROUNDS} rounds")
    print(f"{N} elements, fl {FL}:")
    for name in ("module, out=", "module, new outputs", "C kernel", "NumPy float64"):
        print(f"  {name:22} {median[name] * 1e3:8.3f} ms  {median[name] / N * 1e9:6.2f} ns/element")
    one = median["module, one element"]
    ufunc = median["np.sin of a scalar"]
    print("one element:")
    for name in ("module, one element", "module, int32 scalars", "to_q of a float",
                 "to_real of a word", "np.sin of a scalar"):
        print(f"  {name:22} {median[name] * 1e9:8.0f} ns")
    faster = median["NumPy float64"] / median["module, out="]
    of_kernel = median["module, out="] / median["C kernel"]
    of_ufunc = one / ufunc
    targets = [
        (f"NumPy float64 / module: {faster:.1f} (target at least 10)", faster >= 10),
        (f"module / C kernel: {of_kernel:.2f} (target at most 1.5)", of_kernel <= 1.5),
        (f"one element / ufunc on a scalar: {of_ufunc:.2f} (target at most 3)", of_ufunc <= 3),
    ]
    for text, met in targets:
        print(f"  {text}: {'met' if met else 'MISSED'}")
    if check and not all(met for _, met in targets):
        sys.exit(1)


if __name__ == "__main__":
    main()
