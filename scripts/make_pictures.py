#!/usr/bin/env python3
"""Draws the program's pictures into resources/images/: the tray and window icon (icon.png,
256 x 256), the start-up splash (splash.png, 480 x 300) and the set-up wizard's banner
(vis.png, 1120 x 162, shown at 560 x 81 and more on high-DPI screens).

Only Python's standard library is used: every shape is a signed distance field, so edges are
antialiased at any size and the icon stays crisp when the desktop scales it down to 16 px.

    python3 scripts/make_pictures.py [output folder]
"""

import math
import os
import struct
import sys
import zlib


# ---------------------------------------------------------------- canvas and PNG output

class Canvas:
    def __init__(self, width, height):
        self.w = width
        self.h = height
        # premultiplied RGBA, 0..1
        self.px = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def fill(self, sdf, bbox, color, softness=1.0, opacity=1.0):
        """Paints where sdf(x, y) < 0 (distance in pixels); color is (r, g, b) or a function
        of (x, y) giving it. softness > 1 blurs the edge over that many pixels."""
        x0, y0, x1, y1 = bbox if bbox else (0, 0, self.w, self.h)
        x0 = max(0, int(math.floor(x0 - softness - 1)))
        y0 = max(0, int(math.floor(y0 - softness - 1)))
        x1 = min(self.w, int(math.ceil(x1 + softness + 1)))
        y1 = min(self.h, int(math.ceil(y1 + softness + 1)))
        solid = not callable(color)
        for y in range(y0, y1):
            cy = y + 0.5
            row = y * self.w
            for x in range(x0, x1):
                cx = x + 0.5
                cover = 0.5 - sdf(cx, cy) / softness
                if cover <= 0.0:
                    continue
                a = (1.0 if cover >= 1.0 else cover) * opacity
                r, g, b = color if solid else color(cx, cy)
                p = self.px[row + x]
                k = 1.0 - a
                p[0] = r * a + p[0] * k
                p[1] = g * a + p[1] * k
                p[2] = b * a + p[2] * k
                p[3] = a + p[3] * k

    def save_png(self, path):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)  # filter: none
            for x in range(self.w):
                r, g, b, a = self.px[y * self.w + x]
                if a > 0.0:
                    r, g, b = r / a, g / a, b / a
                raw += bytes(max(0, min(255, int(round(c * 255.0)))) for c in (r, g, b, a))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        png = b"\x89PNG\r\n\x1a\n"
        png += chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0))
        png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
        png += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(png)


def rgb(hex_text):
    v = int(hex_text.lstrip("#"), 16)
    return ((v >> 16) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0)


def mix(c0, c1, t):
    t = max(0.0, min(1.0, t))
    return tuple(a + (b - a) * t for a, b in zip(c0, c1))


# ---------------------------------------------------------------- distance fields

def rounded_rect(x0, y0, x1, y1, radius):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - radius, (y1 - y0) / 2.0 - radius

    def sdf(x, y):
        qx = abs(x - cx) - hx
        qy = abs(y - cy) - hy
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius
    return sdf, (x0, y0, x1, y1)


def circle(cx, cy, r):
    return (lambda x, y: math.hypot(x - cx, y - cy) - r), (cx - r, cy - r, cx + r, cy + r)


def ring(cx, cy, r, width):
    return (lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2.0), \
        (cx - r - width, cy - r - width, cx + r + width, cy + r + width)


def capsule(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy or 1e-9

    def sdf(x, y):
        t = ((x - ax) * dx + (y - ay) * dy) / length2
        t = 0.0 if t < 0.0 else (1.0 if t > 1.0 else t)
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - r
    return sdf, (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r)


def convex_polygon(points):
    """Points clockwise on screen (y down)."""
    edges = []
    n = len(points)
    for i in range(n):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
        length = math.hypot(bx - ax, by - ay)
        nx, ny = (by - ay) / length, -(bx - ax) / length  # outward for clockwise order
        edges.append((ax, ay, nx, ny))

    def sdf(x, y):
        return max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in edges)
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return sdf, (min(xs), min(ys), max(xs), max(ys))


def union(*shapes):
    sdfs = [s for s, _ in shapes]
    boxes = [b for _, b in shapes]
    box = (min(b[0] for b in boxes), min(b[1] for b in boxes), max(b[2] for b in boxes), max(b[3] for b in boxes))
    return (lambda x, y: min(f(x, y) for f in sdfs)), box


def grown(shape, by):
    sdf, (x0, y0, x1, y1) = shape
    return (lambda x, y: sdf(x, y) - by), (x0 - by, y0 - by, x1 + by, y1 + by)


def moved(shape, dx, dy):
    sdf, (x0, y0, x1, y1) = shape
    return (lambda x, y: sdf(x - dx, y - dy)), (x0 + dx, y0 + dy, x1 + dx, y1 + dy)


def polyline(points, r):
    return union(*[capsule(a[0], a[1], b[0], b[1], r) for a, b in zip(points, points[1:])])


# ---------------------------------------------------------------- the emblem: a pen on a board

def draw_emblem(c, ox, oy, size, background=True):
    """The product's emblem in the square (ox, oy, size): a projection board with a stroke that
    a pen is drawing. Bold shapes, so it reads at 16 px."""
    def P(u, v):
        return ox + u * size, oy + v * size

    s = size
    if background:
        c.fill(*moved(grown(rounded_rect(*P(0.04, 0.04), *P(0.96, 0.96), 0.2 * s), 0.01 * s), 0, 0.02 * s),
               rgb("#000000"), softness=max(1.0, 0.03 * s), opacity=0.35)
        top, bottom = rgb("#2A7BEA"), rgb("#0B2F7A")
        c.fill(*rounded_rect(*P(0.04, 0.04), *P(0.96, 0.96), 0.2 * s),
               lambda x, y: mix(top, bottom, (y - oy) / s))

    # the board, with a soft shadow below it
    board = rounded_rect(*P(0.13, 0.19), *P(0.83, 0.64), 0.05 * s)
    c.fill(*moved(board, 0, 0.025 * s), rgb("#041536"), softness=max(1.0, 0.03 * s), opacity=0.45)
    light, shade = rgb("#FFFFFF"), rgb("#DCE7F7")
    c.fill(*board, lambda x, y: mix(light, shade, (y - oy - 0.19 * s) / (0.45 * s)))

    # the stroke being written, ending at the pen's tip
    tip = (0.61, 0.50)
    stroke = [P(0.22, 0.47), P(0.29, 0.33), P(0.37, 0.47), P(0.45, 0.33), P(0.53, 0.43), P(*tip)]
    c.fill(*polyline(stroke, 0.032 * s), rgb("#1E6BE0"))

    # the pen, from its tip down to the lower right
    ux, uy = 1.0 / math.sqrt(2.0), 1.0 / math.sqrt(2.0)
    nx, ny = -uy, ux

    def A(d, w):
        return P(tip[0] + ux * d + nx * w, tip[1] + uy * d + ny * w)

    w = 0.072
    cone = convex_polygon([A(0.0, 0.0), A(0.19, -w), A(0.19, w)])
    nib = convex_polygon([A(0.0, 0.0), A(0.075, -w * 0.4), A(0.075, w * 0.4)])
    body = union(convex_polygon([A(0.19, -w), A(0.40, -w), A(0.40, w), A(0.19, w)]), circle(*A(0.40, 0.0), w * s))
    grip = convex_polygon([A(0.19, -w), A(0.235, -w), A(0.235, w), A(0.19, w)])
    pen = union(cone, body)
    c.fill(*moved(pen, 0.02 * s, 0.03 * s), rgb("#041536"), softness=max(1.0, 0.035 * s), opacity=0.35)
    c.fill(*grown(pen, 0.02 * s), rgb("#0A1F44"))  # outline: the pen stays distinct on white and blue
    c.fill(*cone, rgb("#DCE4EE"))
    c.fill(*nib, rgb("#2B3A4E"))
    orange, deep = rgb("#FFC14D"), rgb("#F07800")
    c.fill(*body, lambda x, y: mix(orange, deep, ((x - ox) * nx + (y - oy) * ny) / s * 6.0 + 0.2))
    c.fill(*grip, rgb("#2B3A4E"))
    c.fill(*circle(*P(*tip), 0.06 * s), rgb("#FFE27A"), softness=max(1.0, 0.05 * s), opacity=0.9)
    c.fill(*circle(*P(*tip), 0.02 * s), rgb("#FFFFFF"))


# ---------------------------------------------------------------- a rounded stroke font

def arc(cx, cy, r, a0, a1, steps=14):
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + r * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


# width, strokes (polylines in a cap-height of 1, y down)
GLYPHS = {
    "A": (0.72, [[(0, 1), (0.36, 0), (0.72, 1)], [(0.14, 0.62), (0.58, 0.62)]]),
    "B": (0.62, [[(0, 0), (0, 1)], [(0, 0), (0.34, 0)] + arc(0.34, 0.245, 0.245, -90, 90) + [(0, 0.49)],
                 [(0, 0.49), (0.37, 0.49)] + arc(0.37, 0.745, 0.255, -90, 90) + [(0, 1)]]),
    "C": (0.86, [arc(0.5, 0.5, 0.5, -42, -318)]),
    "D": (0.76, [[(0, 0), (0, 1)], [(0, 0), (0.26, 0)] + arc(0.26, 0.5, 0.5, -90, 90) + [(0, 1)]]),
    "E": (0.54, [[(0.54, 0), (0, 0), (0, 1), (0.54, 1)], [(0, 0.5), (0.44, 0.5)]]),
    "I": (0.0, [[(0, 0), (0, 1)]]),
    "J": (0.46, [[(0.46, 0), (0.46, 0.74)] + arc(0.23, 0.74, 0.23, 0, 180)]),
    "L": (0.5, [[(0, 0), (0, 1), (0.5, 1)]]),
    "N": (0.68, [[(0, 1), (0, 0), (0.68, 1), (0.68, 0)]]),
    "O": (1.0, [arc(0.5, 0.5, 0.5, 0, 360, 28)]),
    "P": (0.6, [[(0, 1), (0, 0), (0.33, 0)] + arc(0.33, 0.27, 0.27, -90, 90) + [(0, 0.54)]]),
    "R": (0.62, [[(0, 1), (0, 0), (0.33, 0)] + arc(0.33, 0.27, 0.27, -90, 90) + [(0, 0.54)],
                 [(0.28, 0.54), (0.62, 1)]]),
    "T": (0.62, [[(0, 0), (0.62, 0)], [(0.31, 0), (0.31, 1)]]),
    "V": (0.72, [[(0, 0), (0.36, 1), (0.72, 0)]]),
    " ": (0.3, []),
}


def text_width(text, height, weight, spacing):
    return sum((GLYPHS[ch][0] + spacing) * height + weight for ch in text) - spacing * height - weight


def draw_text(c, text, x, y, height, weight, color, spacing=0.22):
    """Cap-height `height`, stroke `weight` px; (x, y) is the top-left of the caps."""
    r = weight / 2.0
    pen_x = x + r
    for ch in text:
        width, strokes = GLYPHS[ch]
        for line in strokes:
            c.fill(*polyline([(pen_x + u * height, y + r + v * (height - weight)) for u, v in line], r), color)
        pen_x += (width + spacing) * height + weight


# ---------------------------------------------------------------- the pictures

def make_icon(size):
    c = Canvas(size, size)
    draw_emblem(c, 0, 0, size)
    return c


def make_splash():
    w, h = 480, 300
    c = Canvas(w, h)
    deep, bright = rgb("#06142E"), rgb("#1A56A8")
    c.fill(lambda x, y: -1.0, None, lambda x, y: mix(deep, bright, (x / w * 0.55 + y / h * 0.45) ** 1.4))
    # light falling from the projector onto the board, far right
    for i, r in enumerate((150, 200, 250, 300)):
        c.fill(*ring(470, 330, r, 26 - 4 * i), rgb("#FFFFFF"), softness=18, opacity=0.05)
    # the band where "Loading Resource" is written in white
    c.fill(lambda x, y: y - 30.0, (0, 0, w, 30), rgb("#040D1F"), opacity=0.85)
    c.fill(lambda x, y: abs(y - 30.5) - 0.5, (0, 29, w, 32), rgb("#2F7BEA"), opacity=0.7)

    draw_emblem(c, 28, 76, 150)

    # the words fill the room right of the emblem, each shrunk until it fits
    left, right = 200, w - 26

    def fitted(text, height, weight_ratio, spacing):
        while text_width(text, height, height * weight_ratio, spacing) > right - left:
            height -= 0.5
        return height

    title = fitted("PLENVAR", 44, 0.17, 0.2)
    draw_text(c, "PLENVAR", left, 92, title, title * 0.17, rgb("#FFFFFF"), spacing=0.2)
    c.fill(*capsule(left + 2, 151, left + 62, 151, 2.0), rgb("#FF9F1A"))
    draw_text(c, "DRIVER", left, 166, 19, 3.4, rgb("#9CCBFF"), spacing=0.5)
    tag = "INTERACTIVE PROJECTION BOARD"
    size = fitted(tag, 10, 0.17, 0.36)
    draw_text(c, tag, left, 212, size, size * 0.17, rgb("#B4CBEA"), spacing=0.36)
    return c


def make_about():
    """The About box's product picture: the emblem, 128 x 128, shown at 64 px and more."""
    c = Canvas(128, 128)
    draw_emblem(c, 0, 0, 128)
    return c


def make_vis():
    """The wizard's banner: the emblem and the name on the left; on the right the wizard's
    three steps (settings, alignment, calibration) on a line, as the road to a calibrated board."""
    w, h = 1120, 162
    c = Canvas(w, h)
    white, mist = rgb("#FFFFFF"), rgb("#E4EEFB")
    c.fill(lambda x, y: -1.0, None, lambda x, y: mix(white, mist, (x / w) ** 1.6))
    # a thin accent along the bottom edge, fading in from the left
    deep, bright = rgb("#0B2F7A"), rgb("#2A7BEA")
    c.fill(lambda x, y: abs(y - (h - 4.0)) - 4.0, (0, h - 8, w, h), lambda x, y: mix(deep, bright, x / w))

    draw_emblem(c, 22, 14, 126)
    draw_text(c, "PLENVAR", 172, 40, 46, 8.0, rgb("#0B2F7A"), spacing=0.2)
    draw_text(c, "DRIVER", 174, 104, 20, 3.6, rgb("#2A7BEA"), spacing=0.5)

    # the three steps
    cy = 74
    xs = (700, 850, 1000)
    c.fill(*capsule(xs[0], cy, xs[2], cy, 3.0), rgb("#9DB9E3"))
    for x in xs:
        c.fill(*moved(circle(x, cy, 40), 0, 3), rgb("#041536"), softness=6, opacity=0.25)
        c.fill(*circle(x, cy, 40), lambda px, py: mix(bright, deep, (py - cy + 40) / 80.0))
        c.fill(*ring(x, cy, 40, 3.0), rgb("#FFFFFF"), opacity=0.8)
    orange = rgb("#FFB020")
    # settings: two sliders with their knobs
    x = xs[0]
    for dy, knob in ((-11, -8), (11, 9)):
        c.fill(*capsule(x - 20, cy + dy, x + 20, cy + dy, 2.5), rgb("#FFFFFF"))
        c.fill(*circle(x + knob, cy + dy, 6.5), orange)
    # alignment: a frame with corner marks around a cross
    x = xs[1]
    for sx in (-1, 1):
        for sy in (-1, 1):
            cx, cyy = x + sx * 20, cy + sy * 20
            c.fill(*polyline([(cx, cyy - sy * 9), (cx, cyy), (cx - sx * 9, cyy)], 2.5), rgb("#FFFFFF"))
    c.fill(*capsule(x - 9, cy, x + 9, cy, 2.5), orange)
    c.fill(*capsule(x, cy - 9, x, cy + 9, 2.5), orange)
    # calibration: a target mark
    x = xs[2]
    c.fill(*ring(x, cy, 18, 4.0), rgb("#FFFFFF"))
    c.fill(*circle(x, cy, 7), orange)
    for a, b in (((x - 28, cy), (x - 20, cy)), ((x + 20, cy), (x + 28, cy)),
                 ((x, cy - 28), (x, cy - 20)), ((x, cy + 20), (x, cy + 28))):
        c.fill(*capsule(a[0], a[1], b[0], b[1], 2.0), rgb("#FFFFFF"))
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "images")
    os.makedirs(out, exist_ok=True)
    make_icon(256).save_png(os.path.join(out, "icon.png"))
    make_splash().save_png(os.path.join(out, "splash.png"))
    make_about().save_png(os.path.join(out, "about.png"))
    make_vis().save_png(os.path.join(out, "vis.png"))
    make_pen1().save_png(os.path.join(out, "pen1.png"))
    make_irpen().save_png(os.path.join(out, "irpen.png"))


def make_pen1():
    """The manual calibration's pen mark, 113 x 113 on transparency, centred on pixel (56, 56):
    three white rings where the progress arcs run, and cross hairs with a dot on the target."""
    c = Canvas(113, 113)
    cx = cy = 56.5  # the middle of pixel 56
    # a dark halo keeps the white rings readable on a light background
    for r in (37.25, 25.5, 13.0):
        c.fill(*ring(cx, cy, r, 11.0), rgb("#000000"), softness=3.0, opacity=0.35)
    for r in (37.25, 25.5, 13.0):
        c.fill(*ring(cx, cy, r, 7.0), rgb("#FFFFFF"))
    red = rgb("#FF3B30")
    for (ax, ay, bx, by) in ((cx - 52, cy, cx - 43, cy), (cx + 43, cy, cx + 52, cy),
                             (cx, cy - 52, cx, cy - 43), (cx, cy + 43, cx, cy + 52),
                             (cx - 5, cy, cx + 5, cy), (cx, cy - 5, cx, cy + 5)):
        c.fill(*capsule(ax, ay, bx, by, 1.2), red)
    c.fill(*circle(cx, cy, 2.2), red)
    return c


def make_irpen():
    """The manual calibration's background, 960 x 540, stretched to the display: a calm blue
    board with soft light from above; below the centre, where the white instructions are
    written, it darkens so they stay readable at any stretch."""
    w, h = 960, 540
    c = Canvas(w, h)
    top, middle, bottom = rgb("#2B5C9E"), rgb("#123066"), rgb("#050E22")

    def shade(x, y):
        t = y / h
        base = mix(top, middle, t / 0.44) if t < 0.44 else mix(middle, bottom, (t - 0.44) / 0.08)
        return mix(base, rgb("#000000"), abs(x / w - 0.5) * 0.5)
    c.fill(lambda x, y: -1.0, None, shade)
    # faint light rings from the projector above the board
    for i, r in enumerate((260, 340, 420)):
        c.fill(*ring(w / 2.0, -120, r, 40 - 8 * i), rgb("#FFFFFF"), softness=30, opacity=0.05)
    # a thin line where the text area begins
    c.fill(lambda x, y: abs(y - (h / 2.0 - 10.0)) - 0.75, (w * 0.2, h / 2.0 - 12, w * 0.8, h / 2.0 - 8),
           rgb("#5A8FD8"), opacity=0.5)
    return c


if __name__ == "__main__":
    main()
