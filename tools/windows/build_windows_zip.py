"""Packs the archive that Windows users download, and the SHA256SUMS file that lies beside it.

    python3 build_windows_zip.py <epoch seconds> <zip> <SHA256SUMS> <name>=<file>...

Each <name>=<file> becomes a member of the archive under <name>. Every member carries the given
time (the commit's), so that two builds of one commit give the same archive; SHA256SUMS lists the
archive and then each member, so that the program can be checked after unpacking too.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bundle"))

from sha256_sums import sha256_sums  # noqa: E402
from zip_archive import dos_date_time, zip_archive  # noqa: E402


def main(epoch, archive_path, sums_path, members):
    files = []
    for member in members:
        name, _, path = member.partition("=")
        with open(path, "rb") as source:
            files.append((name, source.read()))
    archive = zip_archive(dict(files), dos_date_time(int(epoch)))
    with open(archive_path, "wb") as output:
        output.write(archive)
    sums = sha256_sums([(os.path.basename(archive_path), archive)] + files)
    with open(sums_path, "wb") as output:
        output.write(sums.encode("utf-8"))


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:])
