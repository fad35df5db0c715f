#!/usr/bin/env python3
"""Draws the picture of docs/errors.md: the distributions of an .ERR and a
.CLS file (the reported distribution and the classic solution), each grid
point with its posterior sd, the peak regions shaded, and at every peak its
centroid with the scatter sd and its area.

Text is drawn with the console font the program itself uses (Debian's
console-setup-linux, Lat15-VGA16); the PNG is written with zlib alone.

Usage: docs/make_peak_picture.py FILE.ERR FILE.CLS OUT.png [UNIT]
  UNIT names the unit of tau on the axis (default ns).
"""
import gzip
import math
import struct
import sys
import zlib

FONT = "/usr/share/consolefonts/Lat15-VGA16.psf.gz"
W, PANEL_H = 800, 330

WHITE, BLACK, GREY, LIGHT, BAND, BLUE, RED, SHADE_A, SHADE_B = range(9)
PALETTE = [(255, 255, 255), (0, 0, 0), (120, 120, 120), (215, 215, 215), (170, 200, 235), (20, 60, 170),
           (200, 30, 30), (245, 240, 225), (228, 240, 228)]


def load_font(path):
    d = gzip.open(path).read()
    assert d[:2] == b"\x36\x04", "not a PSF1 font"
    mode, height = d[2], d[3]
    count = 512 if mode & 1 else 256
    glyphs = [d[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    table = {}
    if mode & 2:  # unicode table: per glyph, code points up to 0xFFFF
        pos, g = 4 + count * height, 0
        while g < count and pos + 1 < len(d):
            (u,) = struct.unpack_from("<H", d, pos)
            pos += 2
            if u == 0xFFFF:
                g += 1
            elif u != 0xFFFE:
                table.setdefault(chr(u), g)
    return glyphs, table, height


class Canvas:
    def __init__(self, w, h, font):
        self.w, self.h = w, h
        self.px = bytearray([WHITE]) * (w * h)
        self.glyphs, self.table, self.fh = font

    def dot(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y * self.w + x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, min(y0, y1)), min(self.h, max(y0, y1) + 1)):
            for x in range(max(0, min(x0, x1)), min(self.w, max(x0, x1) + 1)):
                self.px[y * self.w + x] = c

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.dot(round(x0 + (x1 - x0) * i / n), round(y0 + (y1 - y0) * i / n), c)

    def text(self, x, y, s, c):
        for ch in s:
            g = self.glyphs[self.table.get(ch, self.table.get("?", 63))]
            for row in range(self.fh):
                bits = g[row]
                for col in range(8):
                    if bits & (0x80 >> col):
                        self.dot(x + col, y + row, c)
            x += 8

    def png(self, path):
        raw = b"".join(b"\x00" + bytes(self.px[y * self.w:(y + 1) * self.w]) for y in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 3, 0, 0, 0)))
            f.write(chunk(b"PLTE", b"".join(bytes(c) for c in PALETTE)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


def read_stats(path):
    lines = open(path).read().splitlines()
    head = {l.split("\t")[0]: float(l.split("\t")[1]) for l in lines[:4]}
    ma = int(lines[5])
    grid = [tuple(float(x) for x in l.split("\t")) for l in lines[6:6 + ma]]
    n = int(lines[6 + ma].split()[1])
    peaks = [[float(x) for x in l.split("\t")] for l in lines[7 + ma:7 + ma + n]]
    return head, grid, peaks


def nice_step(span, ticks=5):
    """A step of 1, 2 or 5 times a power of ten giving about `ticks` ticks."""
    raw = span / ticks
    p = 10 ** math.floor(math.log10(raw))
    return min((m * p for m in (1, 2, 5, 10)), key=lambda s: abs(s - raw))


def panel(cv, top, title, path, unit):
    head, grid, peaks = read_stats(path)
    left, right, bottom = 70, W - 20, top + PANEL_H - 50
    ytop = top + 40
    x_lo, x_hi = math.log10(grid[0][0]), math.log10(grid[-1][0])
    y_hi = max(a + s for _, a, s in grid) * 1.1

    def px(x):
        return round(left + (x - x_lo) / (x_hi - x_lo) * (right - left))

    def py(y):
        return round(bottom - y / y_hi * (bottom - ytop))

    cv.text(left, top + 8, "%s   alpha %.4g, G %.3g, TEST %.2g" % (title, head["alpha"], head["good"], head["test"]),
            BLACK)
    # Peak regions, from the first to the last grid point of each.
    for k, p in enumerate(peaks):
        lo, hi = math.log10(p[1]), math.log10(p[2])
        half = (x_hi - x_lo) / (len(grid) - 1) / 2
        cv.rect(px(max(x_lo, lo - half)), ytop, px(min(x_hi, hi + half)), bottom, SHADE_A if k % 2 == 0 else SHADE_B)
    # Axes and decades.
    cv.line(left, bottom, right, bottom, BLACK)
    cv.line(left, ytop, left, bottom, BLACK)
    for d in range(math.ceil(x_lo), math.floor(x_hi) + 1):
        cv.line(px(d), bottom, px(d), bottom + 5, BLACK)
        cv.text(px(d) - 12, bottom + 8, "1e%d" % d, BLACK)
    axis = "tau (%s)" % unit
    cv.text(right - 8 * len(axis), bottom + 26, axis, BLACK)
    step = nice_step(y_hi)
    k = 0
    while k * step <= y_hi:
        y = k * step
        cv.line(left - 5, py(y), left, py(y), BLACK)
        label = "%g" % y
        cv.text(left - 10 - 8 * len(label), py(y) - 8, label, BLACK)
        k += 1
    # Every grid point: its posterior sd as a band, its amplitude as a bar.
    for t, a, s in grid:
        x = px(math.log10(t))
        cv.rect(x - 2, py(max(0.0, a - s)), x + 2, py(a + s), BAND)
    for t, a, s in grid:
        x = px(math.log10(t))
        cv.rect(x - 1, py(a), x + 1, bottom, BLUE)
    # Peaks: centroid +- scatter sd (log10 tau) as a bar over the peak, and
    # its area, fraction and centroid, one text line per peak at the top.
    for k, p in enumerate(peaks):
        mu, mu_sd, area, area_sd, frac, frac_sd = p[3], p[4], p[6], p[7], p[9], p[10]
        height = max(a + s for t, a, s in grid if p[1] <= t <= p[2])
        yb = py(height) - 8
        x0, x1 = px(mu - mu_sd), px(mu + mu_sd)
        cv.rect(x0, yb - 1, x1, yb + 1, RED)
        cv.rect(x0, yb - 5, x0 + 1, yb + 5, RED)
        cv.rect(x1 - 1, yb - 5, x1, yb + 5, RED)
        cv.text(px(mu) - 4, yb - 22, str(k + 1), RED)
        cv.text(right - 8 * 60, ytop + 4 + 18 * k,
                "%d: area %.4f \u00b1 %.4f  (%.2f \u00b1 %.2f)  tau %.3g \u00b1%.0f %%" %
                (k + 1, area, area_sd, frac, frac_sd, 10 ** mu, 100 * math.log(10) * mu_sd), RED)


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__)
    unit = sys.argv[4] if len(sys.argv) == 5 else "ns"
    cv = Canvas(W, 2 * PANEL_H + 24, load_font(FONT))
    panel(cv, 0, "reported distribution (.ERR)", sys.argv[1], unit)
    panel(cv, PANEL_H, "classic solution (.CLS)", sys.argv[2], unit)
    cv.text(70, 2 * PANEL_H + 4, "bars: amplitude; band: posterior sd of each point; red: peak centroid "
            "\u00b1 scatter sd", GREY)
    cv.png(sys.argv[3])


if __name__ == "__main__":
    main()
