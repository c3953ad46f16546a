"""Reading the time off the clock's face in a screenshot, as a person would.

Each glyph of the face's text is told apart by the blank columns around it,
the colons by their two dots, and each digit is the nearest, on a coarse grid,
of the ten digits ImageMagick draws in the same OCR-A face (Debian's
fonts-ocr-a, the one the Windows build carries). Different rasterisers draw
the same outlines, so a grid of 12 by 12 cells tells the digits apart
however each smooths its edges.
"""

import subprocess

from clock import BLACK, FORESTGREEN

OCRA = "/usr/share/fonts/truetype/ocr-a/OCRA.ttf"
GRID = 12

_templates = {}


def _distance(a, b):
    return sum((x - y) ** 2 for x, y in zip(a, b)) ** 0.5


def _grid(mask):
    """A glyph's mask (rows of booleans, cropped to it) as GRID x GRID ink shares, centred in a square."""
    height, width = len(mask), len(mask[0])
    side = max(height, width)
    left, top = (side - width) / 2, (side - height) / 2
    cells = []
    for gy in range(GRID):
        for gx in range(GRID):
            ink = total = 0
            for sy in range(3):
                for sx in range(3):
                    y = int((gy + (sy + 0.5) / 3) * side / GRID - top)
                    x = int((gx + (sx + 0.5) / 3) * side / GRID - left)
                    total += 1
                    ink += 0 <= y < height and 0 <= x < width and mask[y][x]
            cells.append(ink / total)
    return cells


def _crop(mask):
    rows = [y for y, row in enumerate(mask) if any(row)]
    columns = [x for x in range(len(mask[0])) if any(row[x] for row in mask)]
    return [row[columns[0]:columns[-1] + 1] for row in mask[rows[0]:rows[-1] + 1]]


def _template(digit):
    if digit not in _templates:
        pgm = subprocess.run(["convert", "-background", "black", "-fill", "white", "-font", OCRA, "-pointsize", "120",
                              "label:" + digit, "-depth", "8", "pgm:-"], capture_output=True, check=True).stdout
        fields = pgm.split(maxsplit=4)
        width, height = int(fields[1]), int(fields[2])
        data = fields[4]
        mask = [[data[y * width + x] > 127 for x in range(width)] for y in range(height)]
        _templates[digit] = _grid(_crop(mask))
    return _templates[digit]


def glyph_masks(clock, shot):
    """The masks of the glyphs inside the face's frame, left to right."""
    x, y, w, h = clock.face()
    inset = h // 15 + 3
    ink, fill = clock.seen(FORESTGREEN), clock.seen(BLACK)
    half = _distance(ink, fill) / 2
    mask = [[_distance(shot.pixel(c, r), ink) < half for c in range(x + inset, x + w - inset)]
            for r in range(y + inset, y + h - inset)]
    columns = [any(row[c] for row in mask) for c in range(len(mask[0]))]
    glyphs, start = [], None
    for c, used in enumerate(columns + [False]):
        if used and start is None:
            start = c
        elif not used and start is not None:
            glyphs.append(_crop([row[start:c] for row in mask]))
            start = None
    return glyphs


def _is_colon(mask, tallest):
    rows = [any(row) for row in mask]
    return len(mask) < 0.8 * tallest and not all(rows)


def read_time(clock, shot):
    """The text the face shows on `shot`, e.g. '9:05:07'; '?' for a glyph that is no digit."""
    glyphs = glyph_masks(clock, shot)
    if not glyphs:
        return ""
    tallest = max(len(g) for g in glyphs)
    text = ""
    for mask in glyphs:
        if _is_colon(mask, tallest):
            text += ":"
            continue
        cells = _grid(mask)
        text += min("0123456789", key=lambda d: _distance(cells, _template(d)))
    return text
