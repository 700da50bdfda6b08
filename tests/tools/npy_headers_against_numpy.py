"""simhost's verdict on .npy headers against NumPy's own.

npy_headers_against_numpy.py SIMHOST: each header of the table goes into a
file of two rows (or as many as NumPy reads from the header), which NumPy
loads (numpy.load, as a user loads the file) and simhost runs, from the file
and, where NumPy reads it, from a pipe. Where NumPy refuses the file, simhost must refuse it too;
where NumPy reads int32 words ('<i4' or '>i4') in C order with three columns,
simhost must give the block's outputs of those rows; and where NumPy reads
something else, simhost must refuse it. Exits 77 (skipped) without NumPy.
"""
import io
import os
import subprocess
import sys
import tempfile

import warnings

try:
    import numpy
    from numpy.lib import format as npy_format
except ImportError:
    print("npy_headers_against_numpy.py: no NumPy; skipped")
    sys.exit(77)

SIMHOST = sys.argv[1]
# NumPy's own complaints about the headers it refuses are no news here.
warnings.simplefilter("ignore")
# Two rows whose outputs are known: the block's worked example in Q24.
ROWS = [(8388608, -4194304, 1398101), (-5, 3, 1398101)]
OUTPUTS = ["9361900,561929", "-6,-1"]


def header(shape="(2, 3)", descr="'<i4'", order="False"):
    return "{'descr': %s, 'fortran_order': %s, 'shape': %s, }" % (descr, order, shape)


CANONICAL = header()
CASES = [
    # (what, header text, version)
    ("as NumPy writes it", CANONICAL, 1),
    ("double quotes", '{"descr": "<i4", "fortran_order": False, "shape": (2, 3)}', 1),
    ("keys in another order", "{'shape': (2, 3), 'fortran_order': False, 'descr': '<i4'}", 1),
    ("no spaces", "{'descr':'<i4','fortran_order':False,'shape':(2,3)}", 1),
    ("line ends and tabs inside", "{'descr':\n\t'<i4',\r\n 'fortran_order': False,\r 'shape': (2,\n 3)}", 1),
    ("a comment", "{'descr': '<i4', # int32\n 'fortran_order': False, 'shape': (2, 3)}", 1),
    ("a continued line", "{'descr': '<i4', \\\n'fortran_order': False, 'shape': (2, 3)}", 1),
    ("leading spaces", "   " + CANONICAL, 1),
    ("a leading blank line", "\n" + CANONICAL, 1),
    ("an indented line after a blank one", "\n  " + CANONICAL, 1),
    ("a trailing comment", CANONICAL + "  # written by hand", 1),
    ("something after the dictionary", CANONICAL + " x", 1),
    ("a tuple of the dictionary", CANONICAL + ", 1", 1),
    ("a duplicate key, the last counts",
     "{'descr': '<f8', 'descr': '<i4', 'fortran_order': False, 'shape': (2, 3)}", 1),
    ("a duplicate key over a value of the wrong kind",
     "{'shape': 1.5, 'descr': '<i4', 'fortran_order': False, 'shape': (2, 3)}", 1),
    ("a key missing", "{'descr': '<i4', 'shape': (2, 3)}", 1),
    ("a key more", "{'descr': '<i4', 'fortran_order': False, 'shape': (2, 3), 'x': 1}", 1),
    ("a key as bytes", "{b'descr': '<i4', 'fortran_order': False, 'shape': (2, 3)}", 1),
    ("an empty dictionary", "{}", 1),
    ("a set", "{'descr', 'fortran_order', 'shape'}", 1),
    ("a list", "['descr', '<i4']", 1),
    ("a leading zero", header("(02, 3)"), 1),
    ("zero as 00", header("(00, 3)"), 1),
    ("zero as 21 zeros", header("(000000000000000000000, 3)"), 1),
    ("a plus sign", header("(+2, 3)"), 1),
    ("a plus sign before parentheses", header("(+(2), 3)"), 1),
    ("two signs", header("(--2, 3)"), 1),
    ("a minus sign", header("(-2, 3)"), 1),
    ("hexadecimal", header("(0x2, 3)"), 1),
    ("octal", header("(0o2, 0o3)"), 1),
    ("binary with an underscore", header("(0b1_0, 3)"), 1),
    ("a doubled underscore", header("(1__0, 3)"), 1),
    ("Python 2's long integer", header("(2L, 3L)"), 1),
    ("Python 2's long integer, spaced", header("(2 L, 3)"), 2),
    ("Python 2's long integer in version 3.0", header("(2L, 3)"), 3),
    ("Python 2's long integer after a continued line", header("(2 \\\n L, 3)"), 1),
    ("Python 2's long integer twice", header("(2LL, 3)"), 1),
    ("a name after a number", header("(2Lx, 3)"), 1),
    ("minus zero", header("(-0, 3)"), 1),
    ("an empty set, overwritten", "{'shape': set(), " + CANONICAL[1:], 1),
    ("a list in a set, overwritten", "{'shape': {(1,), [1]}, " + CANONICAL[1:], 1),
    ("an ellipsis, overwritten", "{'shape': ..., " + CANONICAL[1:], 1),
    ("a float", header("(2.0, 3)"), 1),
    ("an imaginary number", header("(2j, 3)"), 1),
    ("a complex sum", header("(2+0j, 3)"), 1),
    ("True as a size", header("(True, 3)"), 1),
    ("grouping parentheses", header("((2), (3))"), 1),
    ("a size alone, not a tuple", header("(6)"), 1),
    ("a list for the shape", header("[2, 3]"), 1),
    ("a 20-digit row count", header("(12345678901234567890, 3)"), 1),
    ("a 21-digit row count", header("(123456789012345678901, 3)"), 1),
    ("200 brackets deep",
     "{'descr': '<i4', 'fortran_order': False, 'shape': (%s2%s, 3)}" % ("(" * 198, ")" * 198), 1),
    ("201 brackets deep",
     "{'descr': '<i4', 'fortran_order': False, 'shape': (%s2%s, 3)}" % ("(" * 199, ")" * 199), 1),
    ("fortran_order 0", header(order="0"), 1),
    ("fortran_order True", header(order="True"), 1),
    ("fortran_order in parentheses", header(order="(False)"), 1),
    ("big-endian words", header(descr="'>i4'"), 1),
    ("native int32 without an order mark", header(descr="'i4'"), 1),
    ("doubles", header(descr="'<f8'"), 1),
    ("a \\x escape", header(descr="'\\x3ci4'"), 1),
    ("a \\u escape", header(descr="'\\u003ci4'"), 1),
    ("an octal escape", header(descr="'\\074i4'"), 1),
    ("a bad \\x escape", header(descr="'\\x3gi4'"), 1),
    ("an unknown escape", header(descr="'\\qi4'"), 1),
    ("a u prefix", header(descr="u'<i4'"), 1),
    ("a raw string", header(descr="r'<i4'"), 1),
    ("a raw string keeps its backslash", header(descr="r'\\x3ci4'"), 1),
    ("strings joined", header(descr="'<' \"i\" '4'"), 1),
    ("bytes", header(descr="b'<i4'"), 1),
    ("bytes joined to a string", header(descr="'<' b'i4'"), 1),
    ("an f-string", header(descr="f'<i4'"), 1),
    ("triple quotes", header(descr="'''<i4'''"), 1),
    ("a string without its end", "{'descr': '<i4, 'fortran_order': False, 'shape': (2, 3)}", 1),
    ("a NUL byte", CANONICAL + "\0", 1),
    ("Latin-1 in a comment", CANONICAL + " # \xe9", 1),
    ("Latin-1 outside a string", CANONICAL.replace("False,", "False,\xe9"), 1),
    ("a header of 300 bytes", CANONICAL + " " * (300 - len(CANONICAL)), 1),
    ("a header of 10000 bytes", CANONICAL + " " * (10000 - len(CANONICAL)), 2),
    ("a header of 10001 bytes", CANONICAL + " " * (10001 - len(CANONICAL)), 2),
    ("version 2.0", CANONICAL, 2),
    ("version 3.0 with UTF-8 in a comment", CANONICAL + " # \u00e9\u4e2d", 3),
]


def header_bytes(text, version):
    return text.encode("utf-8" if version == 3 else "latin-1")


def npy_file(text, version, minor, data):
    raw = header_bytes(text, version)
    if version == 1:
        length = len(raw).to_bytes(2, "little")
    else:
        length = len(raw).to_bytes(4, "little")
    return b"\x93NUMPY" + bytes([version, minor]) + length + raw + data


def words(rows, big_endian):
    return numpy.array(rows, dtype=">i4" if big_endian else "<i4").tobytes()


def numpy_reading(text, version):
    """What NumPy makes of the header: None where numpy.load refuses the
    file, else (descr as written, fortran_order, shape)."""
    try:
        f = io.BytesIO(npy_file(text, version, 0, b""))
        npy_format.read_magic(f)
        shape, fortran, dtype = npy_format._read_array_header(f, (version, 0))
        rows = shape[0] if len(shape) == 2 and 0 <= shape[0] <= 2 else 2
        data = words(ROWS[:rows], dtype.byteorder == ">")
        array = numpy.load(io.BytesIO(npy_file(text, version, 0, data)), allow_pickle=False)
    except Exception:  # noqa: BLE001 - every refusal of NumPy's counts
        return None
    filtered = npy_format._filter_header(text) if version < 3 else text
    descr = numpy.lib.utils.safe_eval(filtered)["descr"]
    return descr, fortran, array.shape


def simhost(args, stdin=None):
    return subprocess.run([SIMHOST, "run", "--fl", "24"] + args, input=stdin,
                          capture_output=True, timeout=60)


def main():
    failures = []
    workdir = tempfile.mkdtemp(prefix="npy_headers_")
    path = os.path.join(workdir, "in.npy")
    for what, text, version in CASES:
        reading = numpy_reading(text, version)
        readable = (reading is not None and reading[0] in ("<i4", ">i4") and not reading[1]
                    and len(reading[2]) == 2 and reading[2][1] == 3)
        rows = reading[2][0] if readable else 2
        data = words(ROWS[:rows], readable and reading[0] == ">i4")
        content = npy_file(text, version, 0, data)
        with open(path, "wb") as f:
            f.write(content)
        print("%-8s %s" % ("reads" if readable else "refuses" if reading is None else "other",
                           what))
        out = os.path.join(workdir, "out.csv")
        # From a pipe too where NumPy reads the file: the header is then read
        # as it comes.
        sources = [("file", ["--in", path], None)]
        if readable:
            sources.append(("pipe", ["--in", "-", "--format", "npy"], content))
        for source, args, stdin in sources:
            r = simhost(args + ["--out", out], stdin)
            err = r.stderr.decode("utf-8", "replace")
            written = b""
            if os.path.exists(out):
                with open(out, "rb") as f:
                    written = f.read()
                os.remove(out)
            if readable:
                expected = ("alpha,beta\n" + "".join(o + "\n" for o in OUTPUTS[:rows])).encode()
                if r.returncode != 0 or written != expected:
                    failures.append("%s (%s): NumPy reads it, simhost gives status %d: %s%r"
                                    % (what, source, r.returncode, err, written[:200]))
            elif r.returncode != 1 or not err.startswith("simhost: "):
                verdict = "refuses it" if reading is None else "reads %r" % (reading,)
                failures.append("%s (%s): NumPy %s, simhost gives status %d: %s"
                                % (what, source, verdict, r.returncode, err))
    # Versions NumPy does not know, with the header of a version it knows.
    for version, minor in ((1, 1), (2, 1), (4, 0)):
        content = bytearray(npy_file(CANONICAL, min(version, 3), 0, words(ROWS, False)))
        content[6:8] = bytes([version, minor])
        r = simhost(["--in", "-", "--format", "npy", "--out", os.devnull], bytes(content))
        if r.returncode != 1:
            failures.append("version %d.%d: simhost gives status %d" % (version, minor, r.returncode))
    os.remove(path)
    os.rmdir(workdir)
    for failure in failures:
        print("FAIL: " + failure)
    print("npy_headers_against_numpy.py: %d headers, %d failures" % (len(CASES), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
