"""Draws the Windows program's icon from a text grid, the way the pack's textures are drawn.

    python3 build_icon.py <grid> <output .ico>

The grid (16 by 16, the pack's texture format) is scaled up by whole pixels, nearest neighbour,
to each of the icon's sizes, so that the coil keeps the pack's blocky look at every size.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "bundle"))

from ico_image import encode_ico  # noqa: E402
from pixel_grid import read_grid  # noqa: E402

SIZES = [16, 32, 48, 256]
_GRID_SIZE = 16


def scaled(rows, size):
    factor = size // _GRID_SIZE
    return [[rows[y // factor][x // factor] for x in range(size)] for y in range(size)]


def main(grid, output):
    with open(grid, encoding="utf-8") as source:
        rows = read_grid(source.read(), _GRID_SIZE)
    data = encode_ico([scaled(rows, size) for size in SIZES])
    with open(output, "wb") as icon:
        icon.write(data)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
