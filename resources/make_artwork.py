#!/usr/bin/env python3
"""Draws the program's cursors and icon as XPM files, and its splash picture
as a PNG file.

Every picture here is made of a few strokes (segments, rings, arcs and
filled triangles), drawn without antialiasing: black strokes on a white
halo for the cursors, so they show on any background. A cursor's hot spot
is written into its XPM header, where the resource loader finds it.

Run from anywhere; it rewrites the files under resources/cursors,
resources/icons and resources/bitmaps. The output is deterministic, so a change shows in review.
"""

import math
import os
import struct
import zlib

SIZE = 32
HERE = os.path.dirname(os.path.abspath(__file__))


def seg_dist(px, py, x0, y0, x1, y1):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / length2))
    return math.hypot(px - (x0 + t * dx), py - (y0 + t * dy))


def in_triangle(px, py, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side((px, py), a, b), side((px, py), b, c), side((px, py), c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


class Stroke:
    """Distance of a point from the stroke's middle line (0 inside a fill)."""

    def __init__(self, kind, *args, width=1.0):
        self.kind, self.args, self.width = kind, args, width

    def distance(self, px, py):
        a = self.args
        if self.kind == "seg":
            return seg_dist(px, py, *a)
        if self.kind == "ring":
            cx, cy, r = a
            return abs(math.hypot(px - cx, py - cy) - r)
        if self.kind == "disc":
            cx, cy, r = a
            return max(0.0, math.hypot(px - cx, py - cy) - r)
        if self.kind == "arc":
            cx, cy, r, start, end = a
            angle = math.degrees(math.atan2(-(py - cy), px - cx)) % 360
            if start <= angle <= end:
                return abs(math.hypot(px - cx, py - cy) - r)
            ends = [(cx + r * math.cos(math.radians(t)), cy - r * math.sin(math.radians(t))) for t in (start, end)]
            return min(math.hypot(px - x, py - y) for x, y in ends)
        if self.kind == "tri":
            return 0.0 if in_triangle(px, py, *a) else min(
                seg_dist(px, py, *a[i], *a[(i + 1) % 3]) for i in range(3))
        raise ValueError(self.kind)


def render(strokes, ink="#000000", halo="#FFFFFF"):
    """Rows of characters: '.' ink, 'X' halo, ' ' transparent."""
    rows = []
    for y in range(SIZE):
        row = ""
        for x in range(SIZE):
            px, py = x + 0.5, y + 0.5
            best = min((s.distance(px, py) - s.width / 2 for s in strokes), default=1e9)
            row += "." if best <= 0 else ("X" if halo and best <= 1.0 else " ")
        rows.append(row)
    return rows


def write_xpm(path, name, rows, colours, hotspot=None):
    header = f"{SIZE} {SIZE} {len(colours)} 1"
    if hotspot is not None:
        header += f" {hotspot[0]} {hotspot[1]}"
    lines = ["/* XPM */", f"static const char* const {name}[] = {{", f'"{header}",']
    lines += [f'"{char} c {colour}",' for char, colour in colours]
    lines += [f'"{row}",' for row in rows[:-1]] + [f'"{rows[-1]}"', "};", ""]
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))


CURSOR_COLOURS = [(" ", "None"), (".", "#000000"), ("X", "#FFFFFF")]


def magnifier(extra=()):
    return [Stroke("ring", 11, 11, 7, width=2), Stroke("seg", 16.5, 16.5, 27, 27, width=3.5), *extra]


def cross(cx, cy, gap, reach):
    return [Stroke("seg", cx, cy - reach, cx, cy - gap), Stroke("seg", cx, cy + gap, cx, cy + reach),
            Stroke("seg", cx - reach, cy, cx - gap, cy), Stroke("seg", cx + gap, cy, cx + reach, cy)]


def dashed_rect(x0, y0, x1, y1, dash=3):
    strokes = []
    for (ax, ay, bx, by) in ((x0, y0, x1, y0), (x1, y0, x1, y1), (x1, y1, x0, y1), (x0, y1, x0, y0)):
        length = math.hypot(bx - ax, by - ay)
        t = 0.0
        while t < length:
            u = min(t + dash, length)
            strokes.append(Stroke("seg", ax + (bx - ax) * t / length, ay + (by - ay) * t / length,
                                  ax + (bx - ax) * u / length, ay + (by - ay) * u / length))
            t += 2 * dash
    return strokes


def arrow_heads():
    c = 15.5
    return [Stroke("seg", 5, c, 26, c, width=2), Stroke("seg", c, 5, c, 26, width=2),
            Stroke("tri", (c, 1), (c - 4, 6), (c + 4, 6)), Stroke("tri", (c, 30), (c - 4, 25), (c + 4, 25)),
            Stroke("tri", (1, c), (6, c - 4), (6, c + 4)), Stroke("tri", (30, c), (25, c - 4), (25, c + 4))]


CURSORS = {
    # name: (strokes, hot spot)
    "Search_Cursor": (magnifier(), (11, 11)),
    "Search_Hand_Cursor": (magnifier([Stroke("disc", 11, 11, 2.2)]), (11, 11)),
    "Crosshair_Cursor": (cross(15.5, 15.5, 3, 13), (15, 15)),
    "Zoom_Cursor": (magnifier([Stroke("seg", 7.5, 11, 14.5, 11), Stroke("seg", 11, 7.5, 11, 14.5)]), (11, 11)),
    "Zoom_Window_Cursor": (cross(5.5, 5.5, 1.5, 5) + dashed_rect(11.5, 11.5, 28.5, 24.5), (5, 5)),
    "Grab_Cursor": (arrow_heads(), (15, 15)),
    "Rotate_Cursor": ([Stroke("arc", 15.5, 15.5, 10, 40, 320, width=2.5),
                       Stroke("tri", (19, 8.5), (28, 5), (27, 14.5))], (15, 15)),
}


def write_png(path, width, height, pixel):
    """An 8-bit RGB PNG of pixel(x, y) -> (r, g, b), every row unfiltered."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


# The splash: the client of the About box's panel inside its single border.
SPLASH_W, SPLASH_H = 387, 389
SPLASH_CENTRE = (250, 140)     # the antenna's feed, centre of the polar grid
SPLASH_RULE_Y = 252            # gold rule above the version line
SPLASH_GOLD = (230, 189, 109)  # the labels' colour, 0x6DBDE6 as a TColor


def splash_pixel(x, y):
    """A night-blue field with a polar grid, the radiation pattern of a
    directional antenna on its mast, and a gold rule above the text lines,
    which lie on the plain field below it."""
    px, py = x + 0.5, y + 0.5
    cx, cy = SPLASH_CENTRE
    if y == SPLASH_RULE_Y and 16 <= x < SPLASH_W - 16:
        return SPLASH_GOLD
    # Mast and its foot below the feed.
    if (abs(px - cx) <= 1.5 and cy + 4 <= py <= 236) or in_triangle(px, py, (cx, 214), (cx - 14, 238), (cx + 14, 238)):
        return (200, 208, 220)
    r = math.hypot(px - cx, py - cy)
    angle = math.atan2(-(py - cy), px - cx)
    # Main lobe towards the upper left, a small back lobe opposite.
    main = 118 * max(0.0, math.cos(angle - math.radians(150))) ** 3
    back = 34 * max(0.0, math.cos(angle - math.radians(330))) ** 5
    lobe = max(main, back)
    if r <= lobe:
        return (120, 200, 255) if lobe - r <= 1.5 else (46, 134, 222)
    if r <= 3.5:
        return SPLASH_GOLD
    on_ring = r <= 122 and min(abs(r - ring) for ring in (30, 60, 90, 120)) <= 0.5
    on_spoke = 6 < r <= 120 and abs((math.degrees(angle) % 30 + 15) % 30 - 15) * math.radians(1) * r <= 0.5
    if on_ring or on_spoke:
        return (40, 78, 128)
    # The field darkens downwards in bands of eight rows.
    t = (y // 8) * 8 / SPLASH_H
    return (round(14 - 10 * t), round(34 - 22 * t), round(72 - 42 * t))


def main():
    cursors = os.path.join(HERE, "cursors")
    bitmaps = os.path.join(HERE, "bitmaps")
    os.makedirs(bitmaps, exist_ok=True)
    write_png(os.path.join(bitmaps, "SPLASH.png"), SPLASH_W, SPLASH_H, splash_pixel)
    icons = os.path.join(HERE, "icons")
    os.makedirs(cursors, exist_ok=True)
    os.makedirs(icons, exist_ok=True)
    for name, (strokes, hotspot) in CURSORS.items():
        write_xpm(os.path.join(cursors, name + ".xpm"), name.lower(), render(strokes), CURSOR_COLOURS, hotspot)

    # The program's icon: a mast sending waves to both sides.
    mast = [Stroke("seg", 16, 12, 16, 29, width=2.5), Stroke("seg", 10, 29.5, 22, 29.5, width=2),
            Stroke("disc", 16, 10, 2)]
    waves = [Stroke("arc", 16, 10, r, start, end, width=1.6)
             for r in (5, 9, 13) for start, end in ((0, 50), (130, 180))]
    waves += [Stroke("arc", 16, 10, r, start, end, width=1.6) for r in (5, 9, 13) for start, end in ((310, 359.9),
                                                                                                 (180, 230))]
    rows_mast = render(mast, halo=None)
    rows_waves = render(waves, halo=None)
    rows = ["".join("." if m == "." else ("o" if w == "." else " ") for m, w in zip(rm, rw))
            for rm, rw in zip(rows_mast, rows_waves)]
    write_xpm(os.path.join(icons, "MAINICON.xpm"), "mainicon", rows,
              [(" ", "None"), (".", "#1F3A93"), ("o", "#2E86DE")])


if __name__ == "__main__":
    main()
