"""Encodes RGBA pixels as the smallest plain PNG that the game reads.

8 bits per channel, not interlaced, and nothing but the IHDR, one IDAT and IEND chunks, so
that the bytes depend on the pixels alone. Every row uses filter type 0 (none) and the image
data is compressed at zlib's default level, which keeps the output identical from one build
to the next and on every system that builds the program.
"""

import struct
import zlib

_SIGNATURE = b"\x89PNG\r\n\x1a\n"
_COLOUR_TYPE_RGBA = 6


def _chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def encode_png(rows):
    height = len(rows)
    width = len(rows[0])
    header = struct.pack(">IIBBBBB", width, height, 8, _COLOUR_TYPE_RGBA, 0, 0, 0)
    scanlines = b"".join(b"\x00" + bytes(channel for pixel in row for channel in pixel)
                         for row in rows)
    return (_SIGNATURE + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(scanlines))
            + _chunk(b"IEND", b""))
