# Type stubs of the extension module. Words are int32 Q-format words: a word x with fraction
# length fl stands for x / 2**fl; angles are in revolutions (the word 2**fl is one full turn).
from typing import Optional, Tuple, Union, overload

import numpy as np
import numpy.typing as npt

__version__: str
MIN_FRACTION_LENGTH: int  # 0, the smallest fl of inverse_park, sin_cos and the conversions
MAX_FRACTION_LENGTH: int  # 30, the largest (q_mul takes up to 32)

_Words = npt.NDArray[np.int32]
# A word operand: a C-contiguous int32 array (never copied), an int32 scalar, or a Python int
# from -2**31 to 2**31 - 1.
_WordsLike = Union[_Words, np.int32, int]

@overload
def inverse_park(
    d: Union[np.int32, int], q: Union[np.int32, int], theta: Union[np.int32, int], fl: int,
    *, out: None = ...
) -> Tuple[np.int32, np.int32]: ...
@overload
def inverse_park(
    d: _WordsLike, q: _WordsLike, theta: _WordsLike, fl: int,
    *, out: Optional[Tuple[_Words, _Words]] = ...
) -> Tuple[_Words, _Words]: ...
# alpha = d*cos(theta) - q*sin(theta), beta = q*cos(theta) + d*sin(theta) in Q(fl), fl 0..30:
# each product rounds toward minus infinity, the sum and difference wrap modulo 2**32, nothing
# saturates. Shapes broadcast; out=(alpha, beta) takes C-contiguous int32 arrays of the
# broadcast shape. Other dtypes and orders raise TypeError or ValueError.

@overload
def sin_cos(theta: Union[np.int32, int], fl: int, *, out: None = ...) -> Tuple[np.int32, np.int32]: ...
@overload
def sin_cos(
    theta: _WordsLike, fl: int, *, out: Optional[Tuple[_Words, _Words]] = ...
) -> Tuple[_Words, _Words]: ...
# sin and cos of 2*pi*theta/2**fl in Q(fl), fl 0..30: within 4 units of 2**-30 before the
# final shift, which rounds toward minus infinity; never beyond 2**fl in magnitude.

@overload
def q_mul(a: Union[np.int32, int], b: Union[np.int32, int], fl: int, *, out: None = ...) -> np.int32: ...
@overload
def q_mul(
    a: _WordsLike, b: _WordsLike, fl: int, *, out: Union[_Words, Tuple[_Words], None] = ...
) -> _Words: ...
# floor(a*b / 2**fl) modulo 2**32, fl 0..32: rounds toward minus infinity, wraps, never
# saturates.

@overload
def to_q(x: float, fl: int) -> np.int32: ...
@overload
def to_q(x: npt.ArrayLike, fl: int) -> _Words: ...
# x * 2**fl rounded to the nearest word, halves away from zero, as simhost --real; beyond
# int32 it saturates (RuntimeWarning); nan and inf raise ValueError.

@overload
def angle_to_q(revolutions: float, fl: int) -> np.int32: ...
@overload
def angle_to_q(revolutions: npt.ArrayLike, fl: int) -> _Words: ...
# Reduced modulo one revolution (exactly, keeping the sign), then rounded as to_q; never
# saturates.

@overload
def to_real(words: Union[np.int32, int], fl: int) -> np.float64: ...
@overload
def to_real(words: _Words, fl: int) -> npt.NDArray[np.float64]: ...
# words / 2**fl, exact.

def kernel_path(count: Optional[int] = ...) -> str: ...
# The kernel's path for a call of count elements (None: a long call), e.g. "wideAvx2".
