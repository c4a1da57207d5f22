"""Packs the Zarnek Workshop pack files that the launcher carries, and their checksum manifest.

    python3 build_bundle.py <pack sources> <output folder> <version>

<pack sources> holds one folder per archive (content/pack/ in the repository), laid out like
the archive itself. A file "<name>.png.grid" is a texture drawn as text and becomes the member
"<name>.png"; every other file is taken as it is, except that "@ZARNEK_VERSION@" in it becomes
<version> (the project version, which the build passes). The output folder receives the two
archives, "checksums.json" and "SHA256SUMS" (the archives' digests for the release folder). The
same sources always give the same bytes, on every system with the same zlib, so the build runs
this with the standard library alone.
"""

import os
import sys

from checksum_manifest import checksum_manifest
from pixel_grid import read_grid
from png_image import encode_png
from sha256_sums import sha256_sums
from zip_archive import zip_archive

# (archive name, source folder), in the order of the manifest.
ARCHIVES = [
    ("zarnek.hmod", "zarnek.hmod"),
    ("zarnek-orders.zip", "zarnek-orders"),
]

_GRID_SUFFIX = ".png.grid"
_VERSION_PLACEHOLDER = b"@ZARNEK_VERSION@"


def _member(path, version):
    """The member's path suffix and bytes for one source file."""
    with open(path, "rb") as source:
        data = source.read()
    if path.endswith(_GRID_SUFFIX):
        return path[: -len(".grid")], encode_png(read_grid(data.decode("utf-8")))
    return path, data.replace(_VERSION_PLACEHOLDER, version.encode("utf-8"))


def archive_members(folder, version):
    members = {}
    for root, _, files in os.walk(folder):
        for file in files:
            path, data = _member(os.path.join(root, file), version)
            members[os.path.relpath(path, folder).replace(os.sep, "/")] = data
    return members


def _write(path, data):
    with open(path, "wb") as output:
        output.write(data)


def main(sources, output, version):
    os.makedirs(output, exist_ok=True)
    archives = [(name, zip_archive(archive_members(os.path.join(sources, folder), version)))
                for name, folder in ARCHIVES]
    for name, data in archives:
        _write(os.path.join(output, name), data)
    _write(os.path.join(output, "checksums.json"), checksum_manifest(archives).encode("utf-8"))
    _write(os.path.join(output, "SHA256SUMS"), sha256_sums(archives).encode("utf-8"))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2], sys.argv[3])
