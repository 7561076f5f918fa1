"""Sample and list arguments in, read-backs out: any sequence of numbers or a numpy array."""
import ctypes
import numbers
from typing import Any, List, Sequence, Union

try:
    import numpy
except ImportError:  # numpy is optional: lists in and out then
    numpy = None

Numbers = Union[Sequence[float], Any]
Integers = Union[Sequence[int], Any]

# The integer types' ranges, for arguments checked before ctypes would wrap them silently.
INTEGER_RANGES = {
    ctypes.c_int16: (-0x8000, 0x7FFF),
    ctypes.c_uint16: (0, 0xFFFF),
    ctypes.c_int32: (-0x80000000, 0x7FFFFFFF),
    ctypes.c_uint32: (0, 0xFFFFFFFF),
}

_NUMPY_TYPES = {
    ctypes.c_int16: "int16",
    ctypes.c_uint16: "uint16",
    ctypes.c_int32: "int32",
    ctypes.c_float: "float32",
    ctypes.c_double: "float64",
}


def is_array_argument(value: Any) -> bool:
    """A Python-level sequence of numbers or a numpy array, as opposed to a ctypes object."""
    if isinstance(value, (ctypes.Array, ctypes._Pointer, ctypes._SimpleCData, str, bytes)):
        return False
    if numpy is not None and isinstance(value, numpy.ndarray):
        return True
    return hasattr(value, "__len__") and hasattr(value, "__getitem__")


def is_integral(value: Any) -> bool:
    """A whole number: an integer, or a real without a fraction (2.0, not 2.5, NaN or infinity)."""
    if isinstance(value, numbers.Integral):
        return True
    return isinstance(value, numbers.Real) and float(value).is_integer()


def _integral_array(values: Any) -> bool:
    """A numpy array of numbers, all whole."""
    if values.dtype.kind in "biu":
        return True
    return values.dtype.kind == "f" and bool(numpy.all(numpy.isfinite(values) & (values == numpy.floor(values))))


def in_range(values: Any, element) -> bool:
    """Whether every value is a number the element type takes as it is: any real for a floating-point
    element (the driver judges NaN and infinities), a whole number within the type's range for an
    integer element. Texts and other objects never fit."""
    bounds = INTEGER_RANGES.get(element)
    if numpy is not None and isinstance(values, numpy.ndarray):
        if bounds is None:
            return values.dtype.kind in "biuf"
        return values.size == 0 or (_integral_array(values) and
                                    bounds[0] <= values.min() and values.max() <= bounds[1])
    if bounds is None:
        return all(isinstance(v, numbers.Real) for v in values)
    return all(is_integral(v) and bounds[0] <= int(v) <= bounds[1] for v in values)


class CArray:
    """A converted array argument: the pointer the driver gets and what keeps its memory alive."""

    def __init__(self, values: Any, element) -> None:
        if numpy is not None and isinstance(values, numpy.ndarray):
            self.keep = numpy.ascontiguousarray(values, dtype=_NUMPY_TYPES[element])
            self.pointer = self.keep.ctypes.data_as(ctypes.POINTER(element))
        else:
            converter = float if element in (ctypes.c_float, ctypes.c_double) else int
            self.keep = (element * len(values))(*(converter(v) for v in values))
            self.pointer = ctypes.cast(self.keep, ctypes.POINTER(element))


def codes(values: Integers, signed: bool) -> Integers:
    """DAC codes given as signed (-32768..32767) or unsigned (0..65535) words, as the C type wants
    them; values outside both, and values that are no whole numbers, stay as they are, for the range
    check to report."""
    if numpy is not None and isinstance(values, numpy.ndarray):
        if not _integral_array(values):
            return values
        words = numpy.asarray(values, dtype=numpy.int64)
        fits = (words >= -0x8000) & (words <= 0xFFFF)
        if signed:
            return numpy.where(fits & (words > 0x7FFF), words - 0x10000, words)
        return numpy.where(fits & (words < 0), words + 0x10000, words)
    return [code(v, signed) for v in values]


def code(value: int, signed: bool) -> int:
    """One DAC code, as codes() converts each."""
    if not is_integral(value):
        return value
    value = int(value)
    if not -0x8000 <= value <= 0xFFFF:
        return value
    if signed:
        return value - 0x10000 if value > 0x7FFF else value
    return value + 0x10000 if value < 0 else value


def result(buffer, count: int, as_int: bool) -> Union[List, Any]:
    """The first count values of a ctypes array: a numpy array when numpy is present, else a list."""
    values = buffer[:count]
    if numpy is not None:
        return numpy.array(values, dtype=numpy.int64 if as_int else numpy.float64)
    return values
