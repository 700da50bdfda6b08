"""Packs an installed brennoquax package folder into a wheel, byte for byte reproducible.

    make_wheel.py --package DIR --version V --out DIR

DIR is the folder `brennoquax` as `cmake --install BUILD --component python` lays it out.
The wheel is tagged for the interpreter that runs this script, which must be the one the
extension was built for (its file name ends with that interpreter's extension suffix). Every
member has the time of SOURCE_DATE_EPOCH (default 1980-01-01, the earliest a zip holds), fixed
permissions and its place in sorted order (RECORD, which lists the others, last), so that the same files give the same wheel.
Prints the wheel's path.
"""

import argparse
import base64
import hashlib
import os
import sys
import sysconfig
import time
import zipfile
from pathlib import Path

NAME = "brennoquax"
SUMMARY = "The fixed-point inverse Park transformation of the firmware, over NumPy arrays"


def tags():
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return python, python, platform


def numpy_version():
    import numpy

    return ".".join(numpy.__version__.split(".")[:2])


def record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--package", required=True, type=Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", required=True, type=Path)
    args = parser.parse_args()

    suffix = sysconfig.get_config_var("EXT_SUFFIX")
    files = sorted(p for p in args.package.rglob("*") if p.is_file())
    if not any(p.name.endswith(suffix) for p in files):
        sys.exit(f"make_wheel.py: {args.package} holds no extension ending in {suffix}, "
                 f"this interpreter's suffix")

    python, abi, platform = tags()
    tag = f"{python}-{abi}-{platform}"
    dist_info = f"{NAME}-{args.version}.dist-info"
    major, minor = sys.version_info.major, sys.version_info.minor
    members = [(f"{NAME}/{p.relative_to(args.package).as_posix()}", p.read_bytes()) for p in files]
    members += [
        (f"{dist_info}/METADATA", (
            "Metadata-Version: 2.1\n"
            f"Name: {NAME}\n"
            f"Version: {args.version}\n"
            f"Summary: {SUMMARY}\n"
            f"Requires-Python: >={major}.{minor},<{major}.{minor + 1}\n"
            # NumPy's C API as this build has it: this version or a later 1.x.
            f"Requires-Dist: numpy>={numpy_version()},<2\n").encode()),
        (f"{dist_info}/WHEEL", (
            "Wheel-Version: 1.0\n"
            "Generator: make_wheel.py\n"
            "Root-Is-Purelib: false\n"
            f"Tag: {tag}\n").encode()),
        (f"{dist_info}/top_level.txt", f"{NAME}\n".encode()),
    ]
    members.sort()
    record = "".join(record_line(n, d) + "\n" for n, d in members) + f"{dist_info}/RECORD,,\n"
    members.append((f"{dist_info}/RECORD", record.encode()))

    epoch = max(int(os.environ.get("SOURCE_DATE_EPOCH", "315532800")), 315532800)
    stamp = time.gmtime(epoch)[:6]
    args.out.mkdir(parents=True, exist_ok=True)
    wheel = args.out / f"{NAME}-{args.version}-{tag}.whl"
    with zipfile.ZipFile(wheel, "w") as archive:
        for name, data in members:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.compress_type = zipfile.ZIP_DEFLATED
            mode = 0o755 if name.endswith(".so") else 0o644
            info.external_attr = (0o100000 | mode) << 16
            info.create_system = 3  # Unix, so that the mode above holds
            archive.writestr(info, data, compresslevel=9)
    print(wheel)


if __name__ == "__main__":
    main()
