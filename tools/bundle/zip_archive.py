"""Writes a ZIP archive whose bytes depend on the members alone.

Horizon and the game only need a plain archive, and the launcher compares the installed file
with its carried copy byte for byte, so every field that a packer would usually take from the
machine is fixed here: the date (1980-01-01 00:00:00, the earliest that ZIP can express), the
permissions (0600, no DOS attributes), the system (Unix) and the compression (deflate at zlib's
default level). Members are stored in ascending byte order of their paths, without folder
entries, extra fields or comments, and with sizes and CRC-32 in the local header (flags 0).
"""

import struct
import zlib

_VERSION_NEEDED = 20  # 2.0: deflate
_VERSION_MADE_BY = (3 << 8) | 20  # 2.0 on Unix
_DEFLATE = 8
_DOS_TIME = 0  # 00:00:00
_DOS_DATE = (0 << 9) | (1 << 5) | 1  # 1980-01-01
_EXTERNAL_ATTRIBUTES = 0o600 << 16


def _deflate(data):
    compressor = zlib.compressobj(zlib.Z_DEFAULT_COMPRESSION, zlib.DEFLATED, -zlib.MAX_WBITS)
    return compressor.compress(data) + compressor.flush()


def zip_archive(members):
    """The archive of `members`, a mapping from "/"-separated path to bytes."""
    local_part = b""
    central_directory = b""
    for path in sorted(members, key=lambda path: path.encode("utf-8")):
        name = path.encode("utf-8")
        data = members[path]
        packed = _deflate(data)
        crc = zlib.crc32(data)
        offset = len(local_part)
        local_part += struct.pack("<IHHHHHIIIHH", 0x04034B50, _VERSION_NEEDED, 0, _DEFLATE,
                                  _DOS_TIME, _DOS_DATE, crc, len(packed), len(data), len(name),
                                  0) + name + packed
        central_directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, _VERSION_MADE_BY,
                                         _VERSION_NEEDED, 0, _DEFLATE, _DOS_TIME, _DOS_DATE, crc,
                                         len(packed), len(data), len(name), 0, 0, 0, 0,
                                         _EXTERNAL_ATTRIBUTES, offset) + name
    end_record = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members),
                             len(central_directory), len(local_part), 0)
    return local_part + central_directory + end_record
