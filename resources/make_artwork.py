#!/usr/bin/env python3
"""Draws the program's cursors and icon as XPM files, and its splash picture,
toolbar strips, graph glyph and the level strip's close glyph as PNG files.

Every picture here is made of a few strokes (segments, rings, arcs and
filled triangles), drawn without antialiasing: black strokes on a white
halo for the cursors, so they show on any background. A cursor's hot spot
is written into its XPM header, where the resource loader finds it.

The desktop's icons (the program's, and one for each kind of data file) are
drawn at each size the icon theme asks for, with smooth edges on a
transparent field, since a file manager shows them on any background.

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


def in_polygon(px, py, points):
    inside = False
    for i, (x0, y0) in enumerate(points):
        x1, y1 = points[i - 1]
        if (y0 > py) != (y1 > py) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
            inside = not inside
    return inside


class Stroke:
    """Distance of a point from the stroke's middle line (0 inside a fill;
    "rect" and "poly" are fills only)."""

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
        if self.kind == "rect":
            x0, y0, x1, y1 = a
            return 0.0 if x0 <= px <= x1 and y0 <= py <= y1 else 1e9
        if self.kind == "poly":
            return 0.0 if in_polygon(px, py, a) else 1e9
        if self.kind == "ellipse":
            cx, cy, rx, ry = a
            dx, dy = px - cx, py - cy
            f = math.hypot(dx / rx, dy / ry)
            return rx if f == 0 else abs(f - 1) * math.hypot(dx, dy) / f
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
    lines = ["/* XPM */", "/* Drawn by resources/make_artwork.py: change the script and run it again. */",
             f"static const char* const {name}[] = {{", f'"{header}",']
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


def pointer():
    """The arrow pointer, its tip at (1, 1): a fill edged by strokes, so the
    halo runs round it."""
    points = [(1, 1), (1, 17), (5, 13), (8, 19.5), (10, 18.5), (7, 12.5), (12.5, 12.5)]
    edges = [Stroke("seg", *points[i - 1], *points[i]) for i in range(len(points))]
    return [Stroke("poly", *points), *edges]


def small_box(x0=11.5, y0=19.5, x1=21.5, y1=27.5):
    return [Stroke("seg", x0, y0, x1, y0), Stroke("seg", x1, y0, x1, y1), Stroke("seg", x1, y1, x0, y1),
            Stroke("seg", x0, y1, x0, y0)]


def no_drop(cx=15.5, cy=15.5, r=9):
    d = r / math.sqrt(2)
    return [Stroke("ring", cx, cy, r, width=3), Stroke("seg", cx - d, cy - d, cx + d, cy + d, width=3)]


def double_arrow_horz(cy=15.5):
    return [Stroke("seg", 7, cy, 24, cy, width=2), Stroke("tri", (2, cy), (8, cy - 5), (8, cy + 5)),
            Stroke("tri", (29, cy), (23, cy - 5), (23, cy + 5)),
            Stroke("seg", 13.5, cy - 8, 13.5, cy + 8, width=2), Stroke("seg", 17.5, cy - 8, 17.5, cy + 8, width=2)]


CURSORS = {
    # name: (strokes, hot spot)
    # The toolbar library's: an item dragged, dragged to be copied (with a
    # plus), dragged where it cannot go, and an edit's width sized.
    "QBBARDRAGCURSOR": (pointer() + small_box(), (1, 1)),
    "QBBARDRAGCOPYCURSOR": (pointer() + small_box() + [Stroke("seg", 24.5, 20, 24.5, 28, width=2),
                                                       Stroke("seg", 20.5, 24, 28.5, 24, width=2)], (1, 1)),
    "QBBARDRAGNODROPCURSOR": (no_drop(), (15, 15)),
    "QBBAREDITSIZINGCURSOR": (double_arrow_horz(), (15, 15)),
    "Search_Cursor": (magnifier(), (11, 11)),
    "Search_Hand_Cursor": (magnifier([Stroke("disc", 11, 11, 2.2)]), (11, 11)),
    "Crosshair_Cursor": (cross(15.5, 15.5, 3, 13), (15, 15)),
    "Zoom_Cursor": (magnifier([Stroke("seg", 7.5, 11, 14.5, 11), Stroke("seg", 11, 7.5, 11, 14.5)]), (11, 11)),
    "Zoom_Window_Cursor": (cross(5.5, 5.5, 1.5, 5) + dashed_rect(11.5, 11.5, 28.5, 24.5), (5, 5)),
    "Grab_Cursor": (arrow_heads(), (15, 15)),
    "Rotate_Cursor": ([Stroke("arc", 15.5, 15.5, 10, 40, 320, width=2.5),
                       Stroke("tri", (19, 8.5), (28, 5), (27, 14.5))], (15, 15)),
    # The link cursor, found by its number: a hand pointing up with its
    # index finger.
    "8019": ([Stroke("seg", 8.5, 3, 8.5, 17, width=4), Stroke("seg", 12.5, 11, 12.5, 17, width=4),
              Stroke("seg", 16.5, 12, 16.5, 18, width=4), Stroke("seg", 20.5, 13, 20.5, 19, width=4),
              Stroke("seg", 13.5, 20, 15.5, 24, width=12), Stroke("seg", 4, 15, 8, 21, width=3.5)], (8, 1)),
}


def write_png(path, width, height, pixel, alpha=False):
    """An 8-bit RGB PNG of pixel(x, y) -> (r, g, b), or RGBA with alpha and
    (r, g, b, a), every row unfiltered."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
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


# ---------------------------------------------------------------------------
# Toolbar pictures: strips 16 pixels high of 16 x 16 images side by side, the
# mask colour 0xFF00FF wherever an image is transparent. Each picture is a
# list of layers (colour, strokes); a later layer paints over an earlier one.
#
# The combined list (TKZImageList) holds MAINBUTTONS, then GRAPHBUTTONS,
# then EDITBUTTONS; the graph toolbar's list (TKZGImageList) holds
# GRAPHBUTTONS alone, so its index i is the combined index 10 + i.
#
#   MAINBUTTONS  0 File New        1 Graph page      2 Table page
#                3 Open            4 Save            5 Print
#                6 Zoom Window     7 Cascade         8 Tile
#                9 Help
#   GRAPHBUTTONS 10 Cartesian      11 Polar          12 Cartesian 3D
#                13 Spherical      14 Zoom           15 Pan
#                16 Cursor Readout 17 Rotate/Zoom    18 Grid
#                19 Legend         20 XZ Cut         21 YZ Cut
#                22 XY Cut         23 Zoom Out       24 Markers
#                25 Colours        26 Text Label     27 Zoom Extents
#                28 Contour        29 Colour Map     30 Save Picture
#                31 Link Graph     32 Panes/Tabs
#   EDITBUTTONS  33 Cut            34 Copy           35 Paste
#                36 Undo           37 Redo           38 Delete
#                39 Find           40 Select All
#
# KZImageList.h repeats this table for the code that picks images.

ICON = 16
MASK = (255, 0, 255)
BLACK = (0, 0, 0)
DARK = (64, 64, 64)
GREY = (128, 128, 128)
LIGHT = (192, 192, 192)
WHITE = (255, 255, 255)
NAVY = (31, 58, 147)
BLUE = (46, 134, 222)
SKY = (170, 210, 255)
RED = (204, 32, 32)
GREEN = (0, 150, 60)
YELLOW = (250, 210, 60)
OCHRE = (200, 150, 30)
ORANGE = (240, 130, 20)
BROWN = (130, 80, 30)


def paint(width, height, layers, background):
    """Rows of (r, g, b): each pixel takes the colour of the last layer with
    a stroke covering its centre."""
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            px, py = x + 0.5, y + 0.5
            colour = background
            for ink, strokes in layers:
                if any(s.distance(px, py) - s.width / 2 <= 0 for s in strokes):
                    colour = ink
            row.append(colour)
        rows.append(row)
    return rows


def path(points, closed=False, width=1.0):
    pairs = list(zip(points, points[1:] + (points[:1] if closed else [])))
    return [Stroke("seg", *a, *b, width=width) for a, b in pairs]


def box(x0, y0, x1, y1, fill=WHITE, edge=BLACK):
    """A filled rectangle with a one-pixel edge on its outermost pixels."""
    return [(fill, [Stroke("rect", x0, y0, x1, y1)]),
            (edge, path([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], closed=True))]


def polygon(points, fill, edge=BLACK):
    return [(fill, [Stroke("poly", *points)]), (edge, path(points, closed=True))]


def window(x0, y0, x1, y1):
    return box(x0, y0, x1, y1) + [(NAVY, [Stroke("rect", x0, y0, x1, y0 + 1)])]


def page(x0=2.5, y0=0.5, x1=12.5, y1=15.5, fold=3):
    outline = [(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)]
    return polygon(outline, WHITE) + [(BLACK, path([(x1 - fold, y0), (x1 - fold, y0 + fold), (x1, y0 + fold)]))]


def lens(cx, cy, r, extra=()):
    """A magnifier: tinted glass, a dark rim, a handle to the lower right."""
    reach = r + 0.5 + 1.2
    return [(SKY, [Stroke("disc", cx, cy, r)]),
            (BROWN, [Stroke("seg", cx + reach * 0.7071, cy + reach * 0.7071, 15, 15, width=2.5)]),
            (BLACK, [Stroke("ring", cx, cy, r + 0.5)]), *extra]


def cube_box(edge=GREY):
    """A wire box in oblique view: front square, back square up and right."""
    front = [(1.5, 5.5), (10.5, 5.5), (10.5, 14.5), (1.5, 14.5)]
    back = [(5.5, 1.5), (14.5, 1.5), (14.5, 10.5), (5.5, 10.5)]
    joins = [Stroke("seg", *f, *b) for f, b in zip(front, back)]
    return [(edge, path(back, closed=True) + joins + path(front, closed=True))]


def cut(plane, ink):
    """The box with a cutting plane through its middle."""
    return cube_box() + polygon(plane, tuple(min(255, c + 90) for c in ink), ink)


def curved_arrow(right):
    """Undo (left) or redo (right): a hook over the top ending in an
    arrowhead that points down."""
    def m(x):
        return 16 - x if right else x
    return [(BLUE, [Stroke("arc", m(8.5), 9, 4.5, 0, 180, width=1.8),
                    Stroke("seg", m(13), 9, m(13), 14, width=1.8),
                    Stroke("tri", (m(0.5), 8.5), (m(7.5), 8.5), (m(4), 13.5))])]


def sine(x0, x1, mid, amp, cycles=1.0, width=1.0):
    points = []
    steps = int((x1 - x0) * 2)
    for i in range(steps + 1):
        x = x0 + (x1 - x0) * i / steps
        points.append((x, mid - amp * math.sin(2 * math.pi * cycles * (x - x0) / (x1 - x0))))
    return path(points, width=width)


def axes(ox=2.5, oy=13.5, top=0.5, right=15.5):
    return (BLACK, [Stroke("seg", ox, top + 1, ox, oy), Stroke("seg", ox, oy, right - 1, oy),
                    Stroke("tri", (ox, top), (ox - 2, top + 3), (ox + 2, top + 3)),
                    Stroke("tri", (right, oy), (right - 3, oy - 2), (right - 3, oy + 2))])


MAIN_BUTTONS = [
    ("File New", page() + [(YELLOW, [Stroke("disc", 12.5, 3, 2.5)])]),
    ("Graph page", box(0.5, 1.5, 15.5, 14.5, edge=GREY) +
     [(BLACK, [Stroke("seg", 3.5, 3.5, 3.5, 12.5), Stroke("seg", 3.5, 12.5, 13.5, 12.5)]),
      (RED, sine(3.5, 13.5, 7.5, 3.5))]),
    ("Table page", box(0.5, 1.5, 15.5, 14.5) +
     [(SKY, [Stroke("rect", 1.5, 2.5, 14.5, 4.5)]),
      (GREY, [Stroke("seg", 5.5, 2.5, 5.5, 13.5), Stroke("seg", 10.5, 2.5, 10.5, 13.5),
              Stroke("seg", 1.5, 8.5, 14.5, 8.5), Stroke("seg", 1.5, 11.5, 14.5, 11.5)]),
      (NAVY, [Stroke("seg", 1.5, 5.5, 14.5, 5.5)])]),
    ("Open", polygon([(0.5, 2.5), (5.5, 2.5), (6.5, 3.5), (12.5, 3.5), (12.5, 13.5), (0.5, 13.5)], OCHRE) +
     polygon([(3.5, 6.5), (15.5, 6.5), (12.5, 13.5), (0.5, 13.5)], YELLOW)),
    ("Save", polygon([(0.5, 0.5), (13.5, 0.5), (15.5, 2.5), (15.5, 15.5), (0.5, 15.5)], NAVY) +
     box(3.5, 0.5, 12.5, 6.5) + [(GREY, [Stroke("seg", 5.5, 2.5, 10.5, 2.5), Stroke("seg", 5.5, 4.5, 10.5, 4.5)])] +
     box(4.5, 10.5, 11.5, 15.5, fill=LIGHT) + [(NAVY, [Stroke("rect", 6.5, 11.5, 7.5, 14.5)])]),
    ("Print", box(3.5, 0.5, 12.5, 6.5) + box(0.5, 5.5, 15.5, 11.5, fill=LIGHT) +
     box(3.5, 9.5, 12.5, 15.5) + [(GREEN, [Stroke("rect", 12.5, 7.5, 13.5, 7.5)]),
                                  (GREY, [Stroke("seg", 5.5, 12.5, 10.5, 12.5)])]),
    ("Zoom Window", [(BLUE, dashed_rect(0.5, 0.5, 13.5, 9.5, dash=2))] + lens(7.5, 7.5, 3.5)),
    ("Cascade", window(0.5, 0.5, 9.5, 7.5) + window(3.5, 4.5, 12.5, 11.5) + window(6.5, 8.5, 15.5, 15.5)),
    ("Tile", window(0.5, 1.5, 7.5, 14.5) + window(8.5, 1.5, 15.5, 14.5)),
    ("Help", [(BLUE, [Stroke("disc", 8, 8, 7.5)]),
              (WHITE, [Stroke("arc", 8, 6, 2.5, 0, 180, width=2), Stroke("arc", 8, 6, 2.5, 300, 360, width=2),
                       Stroke("seg", 9.25, 8.2, 8, 9.5, width=2), Stroke("seg", 8, 9.5, 8, 10.5, width=2),
                       Stroke("rect", 7, 12, 9, 14)])]),
]

GRAPH_BUTTONS = [
    ("Cartesian", [axes(), (RED, sine(2.5, 14.5, 7.5, 4.5, width=1.2))]),
    ("Polar", [(GREY, [Stroke("seg", 8, 0.5, 8, 15.5), Stroke("seg", 0.5, 8, 15.5, 8),
                       Stroke("seg", 2.7, 2.7, 13.3, 13.3), Stroke("seg", 2.7, 13.3, 13.3, 2.7)]),
               (BLUE, [Stroke("ring", 8, 8, 3.5)]), (NAVY, [Stroke("ring", 8, 8, 7)])]),
    ("Cartesian 3D", polygon([(1.5, 5.5), (5.5, 1.5), (14.5, 1.5), (10.5, 5.5)], SKY) +
     polygon([(10.5, 5.5), (14.5, 1.5), (14.5, 10.5), (10.5, 14.5)], NAVY) +
     box(1.5, 5.5, 10.5, 14.5, fill=BLUE) + [(YELLOW, sine(2.5, 9.5, 10, 2.5))]),
    ("Spherical", [(SKY, [Stroke("disc", 8, 8, 7)]),
                   (BLUE, [Stroke("ellipse", 8, 8, 3.2, 7), Stroke("seg", 8, 1, 8, 15),
                           Stroke("ellipse", 8, 8, 7, 2.5)]),
                   (NAVY, [Stroke("ring", 8, 8, 7)])]),
    ("Zoom", lens(6.5, 6.5, 4.5, [(RED, [Stroke("seg", 3.5, 6.5, 9.5, 6.5, width=1.2),
                                         Stroke("seg", 6.5, 3.5, 6.5, 9.5, width=1.2)])])),
    ("Pan", [(BLUE, [Stroke("seg", 3, 8, 13, 8, width=2), Stroke("seg", 8, 3, 8, 13, width=2),
                     Stroke("tri", (8, 0), (5, 4), (11, 4)), Stroke("tri", (8, 16), (5, 12), (11, 12)),
                     Stroke("tri", (0, 8), (4, 5), (4, 11)), Stroke("tri", (16, 8), (12, 5), (12, 11))])]),
    ("Cursor Readout", [(RED, [Stroke("ring", 7.5, 7.5, 4)]),
                        (BLACK, [Stroke("seg", 7.5, 0.5, 7.5, 5.5), Stroke("seg", 7.5, 9.5, 7.5, 14.5),
                                 Stroke("seg", 0.5, 7.5, 5.5, 7.5), Stroke("seg", 9.5, 7.5, 14.5, 7.5),
                                 Stroke("rect", 7, 7, 8, 8)])]),
    ("Rotate/Zoom", [(GREEN, [Stroke("arc", 7.75, 8.25, 5.5, 45, 330, width=2),
                              Stroke("tri", (9.0, 4.0), (15.0, 1.0), (14.5, 8.5))])]),
    ("Grid", box(0.5, 0.5, 15.5, 15.5) +
     [(LIGHT, [Stroke("seg", x, 1.5, x, 14.5) for x in (4.5, 8.5, 11.5)] +
       [Stroke("seg", 1.5, y, 14.5, y) for y in (4.5, 8.5, 11.5)]),
      (BLUE, sine(1.5, 14.5, 8.5, 4.5, cycles=0.5, width=1.2))]),
    ("Legend", box(0.5, 1.5, 15.5, 14.5) +
     [(RED, [Stroke("rect", 2.5, 4, 6.5, 5)]), (GREEN, [Stroke("rect", 2.5, 7.5, 6.5, 8.5)]),
      (BLUE, [Stroke("rect", 2.5, 11, 6.5, 12)]),
      (GREY, [Stroke("seg", 8.5, y, 13.5, y) for y in (4.5, 8, 11.5)])]),
    ("XZ Cut", cut([(3.5, 3.5), (12.5, 3.5), (12.5, 12.5), (3.5, 12.5)], GREEN)),
    ("YZ Cut", cut([(6, 5.5), (10, 1.5), (10, 10.5), (6, 14.5)], RED)),
    ("XY Cut", cut([(1.5, 10), (10.5, 10), (14.5, 6), (5.5, 6)], BLUE)),
    ("Zoom Out", lens(6.5, 6.5, 4.5, [(RED, [Stroke("seg", 3.5, 6.5, 9.5, 6.5, width=1.2)])])),
    ("Markers", [axes(), (GREY, path([(4.5, 11.5), (7.5, 7.5), (10.5, 9.5), (13.5, 3.5)]))] +
     [(c, [Stroke("rect", x - 1.5, y - 1.5, x + 1.5, y + 1.5)])
      for c, (x, y) in zip((RED, GREEN, BLUE, ORANGE), ((4.5, 11.5), (7.5, 7.5), (10.5, 9.5), (13.5, 3.5)))]),
    ("Colours", box(0.5, 0.5, 7.5, 7.5, fill=RED) + box(8.5, 0.5, 15.5, 7.5, fill=GREEN) +
     box(0.5, 8.5, 7.5, 15.5, fill=BLUE) + box(8.5, 8.5, 15.5, 15.5, fill=YELLOW)),
    ("Text Label", [(NAVY, [Stroke("seg", 2.5, 14, 8, 1.5, width=2), Stroke("seg", 8, 1.5, 13.5, 14, width=2),
                            Stroke("seg", 4.5, 9.5, 11.5, 9.5, width=1.5)])]),
    ("Zoom Extents", box(0.5, 0.5, 15.5, 15.5, fill=WHITE, edge=NAVY) +
     [(GREY, [Stroke("rect", 6.5, 6.5, 9.5, 9.5)]),
      (BLUE, [Stroke("seg", 5.5, 5.5, 2.5, 2.5), Stroke("seg", 10.5, 5.5, 13.5, 2.5),
              Stroke("seg", 5.5, 10.5, 2.5, 13.5), Stroke("seg", 10.5, 10.5, 13.5, 13.5)] +
       [Stroke("tri", (cx, cy), (cx + 3.5 * sx, cy), (cx, cy + 3.5 * sy), width=0)
        for cx, cy, sx, sy in ((1.5, 1.5, 1, 1), (14.5, 1.5, -1, 1), (1.5, 14.5, 1, -1), (14.5, 14.5, -1, -1))])]),
    ("Contour", [(BLUE, [Stroke("ellipse", 8, 8, 7, 6)]), (GREEN, [Stroke("ellipse", 8.5, 8, 4.5, 3.7)]),
                 (ORANGE, [Stroke("ellipse", 9, 8, 2.2, 1.6)]), (RED, [Stroke("rect", 8.5, 7.5, 9.5, 8.5)])]),
    ("Colour Map", [(BLUE, [Stroke("rect", 0, 0, 16, 4)]), (GREEN, [Stroke("rect", 0, 4, 16, 8)]),
                    (YELLOW, [Stroke("rect", 0, 8, 16, 12)]), (RED, [Stroke("rect", 0, 12, 16, 16)])] +
     [(BLACK, path([(0.5, 0.5), (15.5, 0.5), (15.5, 15.5), (0.5, 15.5)], closed=True))]),
    ("Save Picture", box(0.5, 1.5, 15.5, 14.5, fill=SKY) +
     polygon([(1.5, 13.5), (6.5, 6.5), (9.5, 10.5), (11.5, 8.5), (14.5, 13.5)], GREEN, GREEN) +
     [(YELLOW, [Stroke("disc", 11.5, 4.5, 1.8)])]),
    ("Link Graph", [(DARK, [Stroke("ellipse", 5.5, 10.5, 4.8, 2.6, width=1.6)]),
                    (GREY, [Stroke("ellipse", 10.5, 5.5, 4.8, 2.6, width=1.6)]),
                    (DARK, [Stroke("seg", 7.5, 8.2, 8.5, 8.2, width=1.6)])]),
    ("Panes/Tabs", box(0.5, 3.5, 15.5, 15.5) + box(0.5, 0.5, 6.5, 3.5, fill=SKY) +
     box(6.5, 1.5, 11.5, 3.5, fill=LIGHT) +
     [(SKY, [Stroke("rect", 1.5, 3.5, 5.5, 3.5)]),
      (NAVY, [Stroke("seg", 7.5, 3.5, 7.5, 15.5, width=1)]),
      (RED, sine(1.5, 7, 10, 2.5, width=1.0)), (GREY, [Stroke("seg", 9.5, y, 13.5, y) for y in (6.5, 9.5, 12.5)])]),
]

EDIT_BUTTONS = [
    ("Cut", [(GREY, [Stroke("seg", 5, 0.5, 10, 10.5, width=1.5), Stroke("seg", 11, 0.5, 6, 10.5, width=1.5)]),
             (RED, [Stroke("ring", 4.5, 12.5, 2.2, width=1.4), Stroke("ring", 11.5, 12.5, 2.2, width=1.4)])]),
    ("Copy", page(0.5, 0.5, 9.5, 11.5) + page(6.5, 4.5, 15.5, 15.5) +
     [(BLUE, [Stroke("seg", 8.5, y, 13.5, y) for y in (8.5, 10.5, 12.5)])]),
    ("Paste", box(1.5, 2.5, 12.5, 15.5, fill=OCHRE, edge=BROWN) + box(4.5, 0.5, 9.5, 3.5, fill=LIGHT, edge=DARK) +
     page(6.5, 5.5, 15.5, 15.5) + [(BLUE, [Stroke("seg", 8.5, y, 13.5, y) for y in (9.5, 11.5, 13.5)])]),
    ("Undo", curved_arrow(right=False)),
    ("Redo", curved_arrow(right=True)),
    ("Delete", [(RED, [Stroke("seg", 3, 3, 13, 13, width=2.5), Stroke("seg", 13, 3, 3, 13, width=2.5)])]),
    ("Find", page(0.5, 0.5, 11.5, 15.5) + [(GREY, [Stroke("seg", 2.5, y, 7.5, y) for y in (3.5, 5.5)])] +
     lens(8.5, 8.5, 3.2)),
    ("Select All", [(SKY, [Stroke("rect", 3, 3, 13, 13)]),
                    (BLUE, [Stroke("rect", 5, 5, 11, 7), Stroke("rect", 5, 9, 11, 11)]),
                    (BLACK, dashed_rect(0.5, 0.5, 15.5, 15.5, dash=2))]),
]


def write_strip(path, pictures):
    icons = [paint(ICON, ICON, layers, MASK) for _, layers in pictures]
    write_png(path, ICON * len(icons), ICON, lambda x, y: icons[x // ICON][y][x % ICON])


# The graph control's hot corner: three level sliders on a transparent field
# that covers pixel (1, 1), where the loader takes its transparent colour.
GLYPH_W, GLYPH_H = 17, 16
GLYPH = [(DARK, [Stroke("seg", 1.5, y, 15.5, y) for y in (3.5, 8.5, 13.5)])]
for knob_x, knob_y, knob_ink in ((10.5, 3.5, RED), (5.5, 8.5, GREEN), (12.5, 13.5, BLUE)):
    GLYPH += box(knob_x - 1.5, knob_y - 2, knob_x + 1.5, knob_y + 2, fill=knob_ink)

# The close button of the level-slider strip: a navy cross on a transparent
# field that covers the bottom-left pixel, where a button takes its
# transparent colour.
CLOSE_W, CLOSE_H = 9, 9
CLOSE = [(NAVY, [Stroke("seg", 1.5, 1.5, 7.5, 7.5, width=1.6), Stroke("seg", 7.5, 1.5, 1.5, 7.5, width=1.6)])]

# The spin edit's drop button: a small black triangle pointing where the
# track bar opens, on a transparent field.
DROP_SIZE = 9
DROP_GLYPHS = {
    "DropDown": [(BLACK, [Stroke("poly", (1, 3), (8, 3), (4.5, 6.5))])],
    "DropLeft": [(BLACK, [Stroke("poly", (6, 1), (6, 8), (2.5, 4.5))])],
}


# The toolbar items' glyphs, on a transparent field that covers the
# bottom-left pixel, where a glyph takes its transparent colour: the colour
# combo's four swatches, the font combo's letters, the tree combo's nodes on
# their lines, the date combo's calendar sheet and the image combo's little
# landscape (16 x 16); the font list's marks for a scalable family (a smooth
# blue letter) and one of fixed sizes (a grey letter of blocks), 13 x 13.
BAR_GLYPHS = {
    "QBBARCOLORCOMBO": (16, 16, box(1.5, 1.5, 7.5, 7.5, fill=RED) + box(8.5, 1.5, 14.5, 7.5, fill=GREEN) +
                        box(1.5, 8.5, 7.5, 14.5, fill=BLUE) + box(8.5, 8.5, 14.5, 14.5, fill=YELLOW)),
    "QBBARFONTNAMECOMBO": (16, 16, [(NAVY, [Stroke("seg", 1.5, 13.5, 5.5, 1.5, width=1.5),
                                            Stroke("seg", 5.5, 1.5, 9.5, 13.5, width=1.5),
                                            Stroke("seg", 3.5, 9.5, 7.5, 9.5)]),
                                    (GREY, [Stroke("ring", 12.5, 11, 2.2), Stroke("seg", 14.7, 8.5, 14.7, 13.5)])]),
    "QBBARTREEVIEWCOMBO": (16, 16, [(GREY, [Stroke("seg", 3.5, 4.5, 3.5, 12.5), Stroke("seg", 3.5, 8.5, 8.5, 8.5),
                                            Stroke("seg", 3.5, 12.5, 8.5, 12.5)])] +
                           box(1.5, 1.5, 5.5, 4.5, fill=YELLOW) + box(8.5, 6.5, 13.5, 9.5, fill=SKY) +
                           box(8.5, 11.5, 13.5, 14.5, fill=SKY)),
    "QBBARDATECOMBO": (16, 16, box(1.5, 2.5, 14.5, 14.5) + [(RED, [Stroke("rect", 1.5, 2.5, 14.5, 5)]),
                                                           (BLACK, [Stroke("seg", 4.5, 0.5, 4.5, 3.5),
                                                                    Stroke("seg", 11.5, 0.5, 11.5, 3.5)]),
                                                           (GREY, [Stroke("rect", x, y, x + 1, y + 1)
                                                                   for x in (3, 6, 9, 12) for y in (7, 10)] +
                                                            [Stroke("rect", x, 12, x + 1, 13) for x in (3, 6)]),
                                                           (RED, [Stroke("rect", 9, 12, 11, 13)])]),
    "QBBARIMAGECOMBO": (16, 16, box(0.5, 2.5, 15.5, 13.5, fill=SKY) +
                        [(GREEN, [Stroke("poly", (1, 13), (6, 7), (9, 10), (11, 8), (15, 13))]),
                         (YELLOW, [Stroke("disc", 12, 5.5, 1.5)])]),
    "QBBARTRUETYPEFONT": (13, 13, [(BLUE, [Stroke("seg", 1.5, 11.5, 6.5, 1.5, width=1.6),
                                           Stroke("seg", 6.5, 1.5, 11.5, 11.5, width=1.6),
                                           Stroke("seg", 3.5, 7.5, 9.5, 7.5)])]),
    "QBBARNONTRUETYPEFONT": (13, 13, [(GREY, [Stroke("rect", 5, 1, 8, 3), Stroke("rect", 3, 3, 5, 12),
                                              Stroke("rect", 8, 3, 10, 12), Stroke("rect", 5, 6, 8, 8)])]),
}

# The toolbar library's glyphs of an MDI child's system menu: close, restore,
# maximise and minimise, black on the transparent field that covers the
# bottom-left pixel, where the menus take a glyph's transparent colour.
MDI_GLYPH = 16


def caption_window(x0, y0, x1, y1, fill=MASK):
    """A small window: its outline with a title bar two pixels thick."""
    return [(fill, [Stroke("rect", x0, y0, x1, y1)]),
            (BLACK, path([(x0, y0), (x1, y0), (x1, y1), (x0, y1)], closed=True) +
             [Stroke("rect", x0, y0, x1, y0 + 1.5)])]


MDI_GLYPHS = {
    "QBBARCLOSE": [(BLACK, [Stroke("seg", 4.5, 4.5, 11.5, 11.5, width=1.6),
                            Stroke("seg", 11.5, 4.5, 4.5, 11.5, width=1.6)])],
    "QBBARRESTORE": caption_window(5.5, 2.5, 13.5, 9.5) + caption_window(2.5, 6.5, 10.5, 13.5),
    "QBBARMAXIMIZE": caption_window(2.5, 2.5, 13.5, 13.5),
    "QBBARMINIMIZE": [(BLACK, [Stroke("rect", 4, 11, 11, 13)])],
}


# ---------------------------------------------------------------------------
# The desktop's icons, in the icon theme's tree under resources/icons/hicolor:
# the program's own (apps/quarvel-viewer) and the two kinds of data file
# (mimetypes/application-x-quarvel-data and -prmx), at each size the theme's
# folders name. Shapes are given on a 32-unit square and scaled; each pixel's
# coverage comes from its signed distance to the shape's edge, so edges are
# smooth at every size without sampling a pixel more than once per shape.

DESKTOP_SIZES = (16, 32, 48, 256)


def signed_distance(stroke, px, py):
    """Negative inside the painted shape, positive outside, in units."""
    a = stroke.args
    if stroke.kind == "disc":
        cx, cy, r = a
        return math.hypot(px - cx, py - cy) - r
    if stroke.kind == "rect":
        x0, y0, x1, y1 = a
        dx, dy = max(x0 - px, 0.0, px - x1), max(y0 - py, 0.0, py - y1)
        if dx == 0 and dy == 0:
            return -min(px - x0, x1 - px, py - y0, y1 - py)
        return math.hypot(dx, dy)
    if stroke.kind == "poly":
        edge = min(seg_dist(px, py, *a[i - 1], *a[i]) for i in range(len(a)))
        return -edge if in_polygon(px, py, a) else edge
    return stroke.distance(px, py) - stroke.width / 2


def paint_smooth(size, layers):
    """Rows of (r, g, b, a) on a transparent field: each layer (colour,
    strokes) covers a pixel as far as its nearest shape reaches the pixel's
    centre, and lies over the layers before it."""
    scale = size / 32.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            px, py = (x + 0.5) / scale, (y + 0.5) / scale
            r = g = b = a = 0.0
            for ink, strokes in layers:
                d = min(signed_distance(s, px, py) for s in strokes) * scale
                cover = max(0.0, min(1.0, 0.5 - d))
                if cover == 0.0:
                    continue
                out = cover + a * (1 - cover)
                r = (ink[0] * cover + r * a * (1 - cover)) / out
                g = (ink[1] * cover + g * a * (1 - cover)) / out
                b = (ink[2] * cover + b * a * (1 - cover)) / out
                a = out
            row.append((round(r), round(g), round(b), round(a * 255)))
        rows.append(row)
    return rows


def app_icon(size):
    """The program's icon: the mast of MAINICON sending waves to both sides,
    on a rounded tile. The smallest size keeps two waves and bolder lines."""
    bold = 1.5 if size <= 16 else 1.0
    radii = (6, 10.5) if size <= 16 else (5.5, 9, 12.5)
    tile = [Stroke("rect", 4, 1.5, 28, 30.5), Stroke("rect", 1.5, 4, 30.5, 28)] + [
        Stroke("disc", cx, cy, 2.5) for cx in (4, 28) for cy in (4, 28)]
    rim = [Stroke("seg", 4, 1.5, 28, 1.5, width=1), Stroke("seg", 4, 30.5, 28, 30.5, width=1),
           Stroke("seg", 1.5, 4, 1.5, 28, width=1), Stroke("seg", 30.5, 4, 30.5, 28, width=1)] + [
        Stroke("arc", cx, cy, 2.5, start, start + 90, width=1)
        for cx, cy, start in ((28, 4, 0), (4, 4, 90), (4, 28, 180), (28, 28, 270))]
    waves = [Stroke("arc", 16, 11, r, start, end, width=1.8 * bold)
             for r in radii for start, end in ((0, 50), (130, 230), (310, 359.99))]
    mast = [Stroke("seg", 16, 12, 16, 26, width=2.4 * bold), Stroke("seg", 10.5, 26.5, 21.5, 26.5, width=2 * bold),
            Stroke("disc", 16, 11, 2.2 * bold)]
    return [((238, 244, 252), tile), (NAVY, rim), (BLUE, waves), (NAVY, mast)]


def document_icon(mark):
    """A data file's icon: a page with its upper right corner folded down,
    carrying the mark of its kind below a small copy of the program's mast."""
    outline = [(6, 1.5), (20, 1.5), (26.5, 8), (26.5, 30.5), (6, 30.5)]
    fold = [(20, 1.5), (20, 8), (26.5, 8)]
    edge = path(outline, closed=True, width=1)
    emblem = [Stroke("seg", 10, 5, 10, 10, width=1.4), Stroke("disc", 10, 4.8, 1.2),
              Stroke("arc", 10, 4.8, 3.2, 300, 359.99, width=1), Stroke("arc", 10, 4.8, 3.2, 0, 60, width=1),
              Stroke("arc", 10, 4.8, 3.2, 120, 240, width=1)]
    return [(WHITE, [Stroke("poly", *outline)]), (LIGHT, [Stroke("poly", *fold)]), (GREY, edge),
            (GREY, path(fold, width=1)), (NAVY, emblem), *mark]


# The measurement data: a radiation pattern, main lobe and back lobe, on its
# polar axes.
DATA_MARK = [(LIGHT, [Stroke("seg", 16.25, 13, 16.25, 28, width=0.8), Stroke("seg", 9, 20.5, 23.5, 20.5, width=0.8),
                      Stroke("ring", 16.25, 20.5, 6.5, width=0.8)]),
             (BLUE, [Stroke("ellipse", 16.25, 16.3, 3.4, 4.2, width=1.6),
                     Stroke("ellipse", 16.25, 22.4, 1.7, 1.9, width=1.4)])]
# The parameter file in XML: an opening and a closing angle bracket about a
# slash, in the colour of markup.
PRMX_MARK = [(ORANGE, path([(13, 15), (9, 20.5), (13, 26)], width=2) + path([(19.5, 15), (23.5, 20.5), (19.5, 26)], width=2)),
             (NAVY, [Stroke("seg", 17.5, 15, 15, 26, width=1.6)])]

DESKTOP_ICONS = {
    # name inside hicolor/NxN: layers at size N
    "apps/quarvel-viewer": app_icon,
    "mimetypes/application-x-quarvel-data": lambda size: document_icon(DATA_MARK),
    "mimetypes/application-x-quarvel-prmx": lambda size: document_icon(PRMX_MARK),
}


def write_desktop_icons(icons):
    for size in DESKTOP_SIZES:
        for name, layers in DESKTOP_ICONS.items():
            target = os.path.join(icons, "hicolor", f"{size}x{size}", name + ".png")
            os.makedirs(os.path.dirname(target), exist_ok=True)
            rows = paint_smooth(size, layers(size))
            write_png(target, size, size, lambda x, y: rows[y][x], alpha=True)


def main():
    cursors = os.path.join(HERE, "cursors")
    bitmaps = os.path.join(HERE, "bitmaps")
    os.makedirs(bitmaps, exist_ok=True)
    write_png(os.path.join(bitmaps, "SPLASH.png"), SPLASH_W, SPLASH_H, splash_pixel)
    for name, pictures in (("MAINBUTTONS", MAIN_BUTTONS), ("GRAPHBUTTONS", GRAPH_BUTTONS),
                           ("EDITBUTTONS", EDIT_BUTTONS)):
        write_strip(os.path.join(bitmaps, name + ".png"), pictures)
    glyph = paint(GLYPH_W, GLYPH_H, GLYPH, MASK)
    write_png(os.path.join(bitmaps, "KZGRAPHGLYPHS.png"), GLYPH_W, GLYPH_H, lambda x, y: glyph[y][x])
    close = paint(CLOSE_W, CLOSE_H, CLOSE, MASK)
    write_png(os.path.join(bitmaps, "DIMSELECTCLOSE.png"), CLOSE_W, CLOSE_H, lambda x, y: close[y][x])

    for name, layers in DROP_GLYPHS.items():
        drop = paint(DROP_SIZE, DROP_SIZE, layers, MASK)
        write_png(os.path.join(bitmaps, name + ".png"), DROP_SIZE, DROP_SIZE, lambda x, y: drop[y][x])
    for name, (width, height, layers) in BAR_GLYPHS.items():
        glyph_rows = paint(width, height, layers, MASK)
        write_png(os.path.join(bitmaps, name + ".png"), width, height, lambda x, y: glyph_rows[y][x])
    for name, layers in MDI_GLYPHS.items():
        glyph_rows = paint(MDI_GLYPH, MDI_GLYPH, layers, MASK)
        write_png(os.path.join(bitmaps, name + ".png"), MDI_GLYPH, MDI_GLYPH,
                  lambda x, y: glyph_rows[y][x])
    icons = os.path.join(HERE, "icons")
    os.makedirs(cursors, exist_ok=True)
    os.makedirs(icons, exist_ok=True)
    for name, (strokes, hotspot) in CURSORS.items():
        # A C name for the picture's array, also for a cursor named by its number.
        array = name.lower() if not name[0].isdigit() else "cursor_" + name
        write_xpm(os.path.join(cursors, name + ".xpm"), array, render(strokes), CURSOR_COLOURS, hotspot)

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
    write_desktop_icons(icons)


if __name__ == "__main__":
    main()
