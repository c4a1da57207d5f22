"""Reads a texture drawn as text: a legend of colours, then one character per pixel.

    # comment lines start with "#"
    legend . transparent
    legend G #505758 grey
    <16 rows of 16 characters, top row first>

Transparent pixels are 0, 0, 0, 0, so that the image carries no stray colour in its ground;
every other colour is fully opaque.
"""

TRANSPARENT = (0, 0, 0, 0)


def _colour(text):
    if text == "transparent":
        return TRANSPARENT
    if len(text) != 7 or not text.startswith("#"):
        raise ValueError(f"colour {text!r} is neither 'transparent' nor #rrggbb")
    return (int(text[1:3], 16), int(text[3:5], 16), int(text[5:7], 16), 255)


def read_grid(text, size=16):
    """The pixels as `size` rows of `size` RGBA tuples."""
    legend = {}
    rows = []
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        if line.startswith("legend "):
            _, key, colour = line.split(" ", 3)[:3]
            legend[key] = _colour(colour)
            continue
        if len(line) != size:
            raise ValueError(f"row {line!r} is not {size} pixels wide")
        try:
            rows.append([legend[key] for key in line])
        except KeyError as error:
            raise ValueError(f"pixel {error} has no legend entry") from None
    if len(rows) != size:
        raise ValueError(f"{len(rows)} rows instead of {size}")
    return rows
