"""Writes a ZIP archive whose bytes depend on the members alone.

Horizon and the game only need a plain archive, and the launcher compares the installed file
with its carried copy byte for byte, so every field that a packer would usually take from the
machine is fixed here: the date (1980-01-01 00:00:00, the earliest that ZIP can express, unless
the caller gives one, such as the commit's time), the permissions (0600, no DOS attributes), the
system (Unix) and the compression (deflate at zlib's default level). Members are stored in
ascending byte order of their paths, without folder entries, extra fields or comments, and with
sizes and CRC-32 in the local header (flags 0).
"""

import struct
import time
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


def dos_date_time(epoch_seconds):
    """The (date, time) fields of ZIP for a time in seconds since 1970, read as UTC and clamped
    to the years that ZIP can express (1980 to 2107); the seconds are halved."""
    moment = time.gmtime(epoch_seconds)
    if moment.tm_year < 1980:
        return _DOS_DATE, _DOS_TIME
    if moment.tm_year > 2107:
        return (127 << 9) | (12 << 5) | 31, (23 << 11) | (59 << 5) | 29
    return ((moment.tm_year - 1980) << 9 | moment.tm_mon << 5 | moment.tm_mday,
            moment.tm_hour << 11 | moment.tm_min << 5 | moment.tm_sec // 2)


def zip_archive(members, date_time=(_DOS_DATE, _DOS_TIME)):
    """The archive of `members`, a mapping from "/"-separated path to bytes, every member with
    `date_time` (the ZIP date and time fields, as dos_date_time gives them)."""
    dos_date, dos_time = date_time
    local_part = b""
    central_directory = b""
    for path in sorted(members, key=lambda path: path.encode("utf-8")):
        name = path.encode("utf-8")
        data = members[path]
        packed = _deflate(data)
        crc = zlib.crc32(data)
        offset = len(local_part)
        local_part += struct.pack("<IHHHHHIIIHH", 0x04034B50, _VERSION_NEEDED, 0, _DEFLATE,
                                  dos_time, dos_date, crc, len(packed), len(data), len(name),
                                  0) + name + packed
        central_directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, _VERSION_MADE_BY,
                                         _VERSION_NEEDED, 0, _DEFLATE, dos_time, dos_date, crc,
                                         len(packed), len(data), len(name), 0, 0, 0, 0,
                                         _EXTERNAL_ATTRIBUTES, offset) + name
    end_record = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(members), len(members),
                             len(central_directory), len(local_part), 0)
    return local_part + central_directory + end_record
