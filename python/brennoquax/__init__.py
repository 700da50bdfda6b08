"""The fixed-point inverse Park transformation of the firmware, over NumPy arrays.

Every signal is int32 Q-format words: a word x with fraction length fl stands for
x / 2**fl; angles are in revolutions (the word 2**fl is one full turn). The words are
those of the firmware's kernel and of ``simhost run``. See the functions' docstrings
for the scaling, rounding and overflow of each.
"""

from brennoquax._brennoquax import (
    MAX_FRACTION_LENGTH,
    MIN_FRACTION_LENGTH,
    __version__,
    angle_to_q,
    inverse_park,
    kernel_path,
    q_mul,
    sin_cos,
    to_q,
    to_real,
)

__all__ = [
    "MAX_FRACTION_LENGTH",
    "MIN_FRACTION_LENGTH",
    "__version__",
    "angle_to_q",
    "inverse_park",
    "kernel_path",
    "q_mul",
    "sin_cos",
    "to_q",
    "to_real",
]
