#!/usr/bin/env python3
"""check_normalize_archive.py NORMALIZER

The archive normalizer against what differs between two builds of the same
files: two .tar.gz and two .zip archives of the same members, written in
another order, at other times, by other owners and with a gzip header that
names the file and its time, each holding a .jar that differs the same way,
must come out as the same bytes; every member's time must be the epoch, its
owner 0, and its data unchanged. Exits 1 naming what failed.
"""
import gzip
import io
import subprocess
import sys
import tarfile
import tempfile
import zipfile
from pathlib import Path

EPOCH = 1767225600  # 2026-01-01 00:00:00 UTC
FILES = {"pkg/bin/tool": (b"#!/bin/sh\necho tool\n", 0o755), "pkg/share/a.txt": (b"alpha\n", 0o644),
         "pkg/share/b.txt": (b"beta\n", 0o600)}


def jar(order, when):
    raw = io.BytesIO()
    with zipfile.ZipFile(raw, "w") as z:
        for name in order:
            z.writestr(zipfile.ZipInfo(name, date_time=when), name.encode() * 3)
    return raw.getvalue()


def members(order, when):
    files = dict(FILES)
    files["pkg/share/help.jar"] = (jar(order, when), 0o644)
    names = sorted(files, reverse=(order[0] != "a.html"))
    return [(name, *files[name]) for name in names]


def write_tar_gz(path, order, when, owner):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.PAX_FORMAT) as tar:
        for name, data, mode in members(order, when):
            info = tarfile.TarInfo(name)
            info.size, info.mode, info.mtime = len(data), mode, 1700000000 + owner
            info.uid = info.gid = owner
            info.uname = info.gname = f"user{owner}"
            tar.addfile(info, io.BytesIO(data))
    with open(path, "wb") as out, gzip.GzipFile(path.name, "wb", fileobj=out,
                                                mtime=1700000000 + owner) as z:
        z.write(raw.getvalue())


def write_zip(path, order, when):
    with zipfile.ZipFile(path, "w") as z:
        for name, data, mode in members(order, when):
            info = zipfile.ZipInfo(name, date_time=when)
            info.external_attr = mode << 16
            z.writestr(info, data)


def main(normalizer):
    failures = []
    with tempfile.TemporaryDirectory() as work:
        work = Path(work)
        write_tar_gz(work / "one.tar.gz", ["a.html", "b.html"], (2020, 1, 2, 3, 4, 6), 1000)
        write_tar_gz(work / "two.tar.gz", ["b.html", "a.html"], (2024, 5, 6, 7, 8, 10), 0)
        write_zip(work / "one.zip", ["a.html", "b.html"], (2020, 1, 2, 3, 4, 6))
        write_zip(work / "two.zip", ["b.html", "a.html"], (2024, 5, 6, 7, 8, 10))
        archives = [str(work / n) for n in ("one.tar.gz", "two.tar.gz", "one.zip", "two.zip")]
        subprocess.run([sys.executable, normalizer, str(EPOCH), *archives], check=True)
        for kind in ("tar.gz", "zip"):
            if (work / f"one.{kind}").read_bytes() != (work / f"two.{kind}").read_bytes():
                failures.append(f"the two .{kind} archives differ after normalizing")
        with tarfile.open(work / "one.tar.gz") as tar:
            infos = tar.getmembers()
            if [i.name for i in infos] != sorted(FILES | {"pkg/share/help.jar": None}):
                failures.append(f"tar members not sorted: {[i.name for i in infos]}")
            for info in infos:
                if (info.mtime, info.uid, info.gid, info.uname, info.gname) != (EPOCH, 0, 0, "", ""):
                    failures.append(f"tar member {info.name}: time, owner {info.mtime}, {info.uid}")
                if info.name in FILES and tar.extractfile(info).read() != FILES[info.name][0]:
                    failures.append(f"tar member {info.name}: data changed")
            if tar.getmember("pkg/bin/tool").mode != 0o755:
                failures.append("tar: the executable lost its mode")
            inner = zipfile.ZipFile(io.BytesIO(tar.extractfile("pkg/share/help.jar").read()))
            if [i.filename for i in inner.infolist()] != ["a.html", "b.html"] or any(
                    i.date_time != (2026, 1, 1, 0, 0, 0) for i in inner.infolist()):
                failures.append("the jar inside the tar was not normalized")
        with open(work / "one.tar.gz", "rb") as f:
            header = f.read(10)
            if header[4:8] != EPOCH.to_bytes(4, "little") or header[3] & 0x08:
                failures.append("the gzip header keeps a time or a file name")
        with zipfile.ZipFile(work / "one.zip") as z:
            if any(i.date_time != (2026, 1, 1, 0, 0, 0) for i in z.infolist()):
                failures.append("zip members keep their times")
    for failure in failures:
        print(f"check_normalize_archive.py: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
