#!/usr/bin/env python3
"""A synthetic imaging-FCS pixel table: one lag column, one G column per pixel.

Every pixel holds two species of 3-D free diffusion (structure parameter 5):
a fast one whose diffusion time grows from left to right (5 to 15 ms) and a
slow one (200 ms) whose fraction grows from top to bottom (0 to 0.5), with
Gaussian noise of a fixed SD. Lags run from 1 ms (the frame time) to about
1 s, spaced evenly in log t. The table is written in the named form (a
header "lag_s 0_0 1_0 ...") or, with --sized, after a line
"width=W height=H" in row-major order. --dead X_Y writes a pixel of zeros
(a dead camera pixel), which cannot be analysed.

    make_imaging_sample.py --width 32 --height 32 --out sample32.csv
"""
import argparse
import math
import random

STRUCTURE = 5.0        # z0/w0
AMPLITUDE = 0.05       # G at lag 0
SLOW_TAU_S = 0.2
NOISE_SD = 0.0008


def diffusion(t, tau):
    return 1.0 / ((1.0 + t / tau) * math.sqrt(1.0 + t / (STRUCTURE * STRUCTURE * tau)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--width", type=int, default=4)
    ap.add_argument("--height", type=int, default=3)
    ap.add_argument("--lags", type=int, default=40)
    ap.add_argument("--sized", action="store_true")
    ap.add_argument("--dead", action="append", default=[])
    ap.add_argument("--seed", type=int, default=16)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    rnd = random.Random(a.seed)
    lags = [1e-3 * 10 ** (3.0 * k / (a.lags - 1)) for k in range(a.lags)]
    pixels = [(x, y) for y in range(a.height) for x in range(a.width)]
    cols = []
    for x, y in pixels:
        fast = 5e-3 * (1.0 + 2.0 * x / max(1, a.width - 1))
        slow_frac = 0.5 * y / max(1, a.height - 1)
        if "%d_%d" % (x, y) in a.dead:
            cols.append([0.0] * a.lags)
            continue
        cols.append([AMPLITUDE * ((1 - slow_frac) * diffusion(t, fast) + slow_frac * diffusion(t, SLOW_TAU_S))
                     + rnd.gauss(0.0, NOISE_SD) for t in lags])
    with open(a.out, "w") as f:
        if a.sized:
            f.write("width=%d height=%d\n" % (a.width, a.height))
        f.write("\t".join(["lag_s"] + ["%d_%d" % p for p in pixels]) + "\n")
        for i, t in enumerate(lags):
            f.write("\t".join(["%.6g" % t] + ["%.6g" % c[i] for c in cols]) + "\n")


if __name__ == "__main__":
    main()
