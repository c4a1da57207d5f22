"""Encodes square RGBA images as one Windows icon file (.ico).

Images below 256 pixels are stored as 32-bit bitmaps with their transparency mask, which every
version of Windows reads; the 256-pixel image is stored as PNG, as Windows itself does, which
keeps the file small. Like the PNG encoder, the bytes depend on the pixels alone.
"""

import struct

from png_image import encode_png

_ICON = 1
_BITS_PER_PIXEL = 32


def _bitmap(rows):
    """The icon form of a bitmap: the header with twice the height (colour, then mask), the
    colour rows bottom-up in BGRA, then the 1-bit mask rows, each padded to 4 bytes, set where the
    pixel is transparent."""
    size = len(rows)
    colour = b"".join(bytes((b, g, r, a)) for row in reversed(rows) for (r, g, b, a) in row)
    mask_row_bytes = (size + 31) // 32 * 4
    mask = b""
    for row in reversed(rows):
        bits = bytearray(mask_row_bytes)
        for x, pixel in enumerate(row):
            if pixel[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, _BITS_PER_PIXEL, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + colour + mask


def encode_ico(images):
    """The .ico file of `images`, a list of square images as rows of RGBA tuples, in the order
    given."""
    header = struct.pack("<HHH", 0, _ICON, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    data = b""
    for rows in images:
        size = len(rows)
        image = encode_png(rows) if size >= 256 else _bitmap(rows)
        # A width or height of 256 is written as 0.
        directory += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, _BITS_PER_PIXEL,
                                 len(image), offset + len(data))
        data += image
    return header + directory + data
