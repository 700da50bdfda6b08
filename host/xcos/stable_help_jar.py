#!/usr/bin/env python3
"""stable_help_jar.py JAR NAME

Scilab's help builder names the page of a help chapter after the MD5 of the
folder the pages were built in (section_<32 hex digits>), so the same pages
built in another folder give another jar. This rewrites JAR in place with
that name replaced by section_<MD5 of NAME> in every member and member name:
the same length, so that the binary search index, which holds it too, stays
valid. The members' times and order are left to normalize_archive.py.
"""
import hashlib
import io
import re
import sys
import zipfile


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    path, name = argv[1], argv[2]
    with zipfile.ZipFile(path) as source:
        members = [(info, source.read(info)) for info in source.infolist()]
    found = {m.group(1) for info, _ in members
             for m in [re.search(r"section_([0-9a-f]{32})\.html$", info.filename)] if m}
    if len(found) != 1:
        sys.exit(f"stable_help_jar.py: {path}: expected one section page, found {sorted(found)}")
    old = found.pop().encode()
    new = hashlib.md5(name.encode()).hexdigest().encode()
    raw = io.BytesIO()
    with zipfile.ZipFile(raw, "w") as target:
        for info, data in members:
            info.filename = info.filename.replace(old.decode(), new.decode())
            target.writestr(info, data.replace(old, new))
    with open(path, "wb") as out:
        out.write(raw.getvalue())


if __name__ == "__main__":
    main(sys.argv)
