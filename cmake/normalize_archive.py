#!/usr/bin/env python3
"""normalize_archive.py EPOCH ARCHIVE...

Rewrites each archive (.tar.gz, .zip or .jar) in place so that its bytes
depend on its members' names, contents and permissions alone: members sorted
by name, every time EPOCH (seconds since 1970, UTC: SOURCE_DATE_EPOCH),
owner and group 0 without names, permissions 0755 for folders and files that
anyone may execute and 0644 for the rest, no extra fields, and a gzip header
without file name or time. A member that is itself a .zip or .jar archive
(the Scilab toolbox's help) is rewritten the same way. Fails on a member that
is neither a folder, a file nor a symbolic link.
"""
import gzip
import io
import sys
import tarfile
import time
import zipfile


def mode_of(mode, is_dir):
    return 0o755 if is_dir or mode & 0o111 else 0o644


def nested(name, data, epoch):
    """A member's bytes, normalized in turn when it is a zip archive."""
    if data is None or not name.endswith((".zip", ".jar")):
        return data
    return normalized_zip(data, epoch)


def normalize_tar_gz(path, epoch):
    members = []
    with tarfile.open(path, "r:gz") as source:
        for info in source.getmembers():
            if not (info.isdir() or info.isfile() or info.issym()):
                sys.exit(f"normalize_archive.py: {path}: {info.name} is no file, folder or link")
            data = source.extractfile(info).read() if info.isfile() else None
            data = nested(info.name, data, epoch)
            if data is not None:
                info.size = len(data)
            members.append((info, data))
    members.sort(key=lambda member: member[0].name)
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.GNU_FORMAT) as target:
        for info, data in members:
            info.mtime = epoch
            info.uid = info.gid = 0
            info.uname = info.gname = ""
            info.mode = 0o777 if info.issym() else mode_of(info.mode, info.isdir())
            info.pax_headers = {}
            target.addfile(info, io.BytesIO(data) if data is not None else None)
    with open(path, "wb") as out:
        with gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=epoch, compresslevel=9) as z:
            z.write(raw.getvalue())


def normalize_zip(path, epoch):
    with open(path, "rb") as archive:
        data = normalized_zip(archive.read(), epoch)
    with open(path, "wb") as out:
        out.write(data)


def normalized_zip(data, epoch):
    with zipfile.ZipFile(io.BytesIO(data)) as source:
        members = [(info, nested(info.filename, source.read(info), epoch))
                   for info in source.infolist()]
    members.sort(key=lambda member: member[0].filename)
    # A zip file's times are local times in steps of two seconds, from 1980 on.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    raw = io.BytesIO()
    with zipfile.ZipFile(raw, "w") as target:
        for old, data in members:
            is_dir = old.filename.endswith("/")
            info = zipfile.ZipInfo(old.filename, date_time=stamp)
            info.create_system = 3  # Unix, so that the permissions below count
            info.external_attr = ((0o40000 if is_dir else 0o100000) | mode_of(
                old.external_attr >> 16, is_dir)) << 16
            if is_dir:
                info.external_attr |= 0x10  # the MS-DOS folder flag
            info.compress_type = zipfile.ZIP_STORED if is_dir else zipfile.ZIP_DEFLATED
            target.writestr(info, data, compresslevel=9)
    return raw.getvalue()


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    epoch = int(argv[1])
    for path in argv[2:]:
        if path.endswith(".tar.gz"):
            normalize_tar_gz(path, epoch)
        elif path.endswith((".zip", ".jar")):
            normalize_zip(path, epoch)
        else:
            sys.exit(f"normalize_archive.py: {path}: neither .tar.gz, .zip nor .jar")


if __name__ == "__main__":
    main(sys.argv)
