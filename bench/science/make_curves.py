#!/usr/bin/python3
"""Synthetic multi-tau FCS curves for the science benchmark, one run directory
per draw, ready for `korvel --batch --classic --errors`.

Lags from 1 us to 10 s as multi-tau correlators give them: 16 channels of
the first width (1 us), then 8 per octave, the width doubling at every
octave. The curve is 3-D free diffusion through a Gaussian volume (kstr 0.2,
structure parameter 5), no triplet, G(0) = 0.25. The SD is a simplified
Koppel form: the noise of a channel falls as 1/sqrt(its width) (the number
of products averaged in it), with a floor of 1/20 of the first channel's
value where the averaging is limited by the measurement's length:
    sd(t) = G(0) * rel * (sqrt(w1 / w(t)) + 1/20)
rel being the relative noise of the case (0.3 %, 1 %, 3 %). Gaussian noise
of that SD is added with numpy's generator seeded by --seed.

Times in the files are in ns; the grid (datkorve) has 140 points,
logarithmic over the lag range. A lag-0 row comes first (the program takes
the first point of a set as lag zero, and fitstart 1 keeps it out of the
fit), holding the true G(0).

Usage: make_curves.py --case NAME --seed N --out DIR     (writes DIR/datkorve, DIR/SYN.DAT)
       make_curves.py --list                              (the cases and their truth)
"""
import argparse
import math
import os
import sys

import numpy as np

KSTR = 0.2
G0 = 0.25
FIRST_WIDTH_NS = 1.0e3   # 1 us
LAST_LAG_NS = 1.0e10     # 10 s
GRID_POINTS = 140
CENTRE_NS = 1.0e5        # species sit around 100 us
DATAFILE = "SYN.DAT"

NOISE = {"low": 0.003, "med": 0.01, "high": 0.03}

# name: (kind, parameter, noise). kind "two": two equal species a factor
# `parameter` apart around CENTRE_NS; "one": one species at CENTRE_NS;
# "lognormal": one log-normal population at CENTRE_NS whose log10 tau has
# the sd `parameter` (decades).
CASES = {
    "two10-med": ("two", 10.0, "med"),
    "two5-low": ("two", 5.0, "low"),
    "two5-med": ("two", 5.0, "med"),
    "two3-low": ("two", 3.0, "low"),
    "one-med": ("one", None, "med"),
    "one-high": ("one", None, "high"),
    "lognormal-med": ("lognormal", 0.4, "med"),
}


def lags_and_widths():
    lags, widths = [], []
    t, w = 0.0, FIRST_WIDTH_NS
    for _ in range(16):
        t += w
        lags.append(t)
        widths.append(w)
    while t < LAST_LAG_NS:
        w *= 2
        for _ in range(8):
            t += w
            lags.append(t)
            widths.append(w)
    keep = np.array(lags) <= LAST_LAG_NS
    return np.array(lags)[keep], np.array(widths)[keep]


def kernel(t, tau):
    x = np.outer(t, 1.0 / np.asarray(tau))
    return 1.0 / ((1.0 + x) * np.sqrt(1.0 + KSTR * KSTR * x))


def truth(case):
    """(amplitudes, taus) of discrete species, or a fine quadrature of the log-normal."""
    kind, par, _ = CASES[case]
    if kind == "two":
        r = math.sqrt(par)
        return np.array([G0 / 2, G0 / 2]), np.array([CENTRE_NS / r, CENTRE_NS * r])
    if kind == "one":
        return np.array([G0]), np.array([CENTRE_NS])
    x = np.linspace(-6 * par, 6 * par, 2401)
    w = np.exp(-0.5 * (x / par) ** 2)
    return G0 * w / w.sum(), CENTRE_NS * 10.0 ** x


def write_run(case, seed, out):
    amp, tau = truth(case)
    lags, widths = lags_and_widths()
    g = kernel(lags, tau) @ amp
    rel = NOISE[CASES[case][2]]
    sd = G0 * rel * (np.sqrt(FIRST_WIDTH_NS / widths) + 1.0 / 20)
    rng = np.random.default_rng(seed)
    noisy = g + rng.normal(0.0, 1.0, len(g)) * sd
    os.makedirs(out, exist_ok=True)
    np_ = len(lags) + 1
    with open(os.path.join(out, DATAFILE), "w") as f:
        f.write("0 %.6e %.3e\n" % (G0, sd[0]))
        for t, y, s in zip(lags, noisy, sd):
            f.write("%.6g %.6e %.3e\n" % (t, y, s))
    with open(os.path.join(out, "datkorve"), "w") as f:
        f.write("1 %d %d 500 10\n" % (GRID_POINTS, np_))
        f.write("1 %d 1\n" % np_)
        f.write("%s 0\n" % DATAFILE)
        f.write("0 %g 0 1\n" % KSTR)
        f.write("%.4f %g %g\n" % (G0, FIRST_WIDTH_NS, LAST_LAG_NS))
        f.write("0\n1\n1\n0.1\n1\n0\n2\n1.0\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--case", choices=sorted(CASES))
    ap.add_argument("--seed", type=int)
    ap.add_argument("--out")
    ap.add_argument("--list", action="store_true")
    a = ap.parse_args()
    if a.list:
        for name, (kind, par, noise) in CASES.items():
            print(name, kind, par, NOISE[noise])
        return 0
    if a.case is None or a.seed is None or a.out is None:
        ap.error("--case, --seed and --out are needed")
    write_run(a.case, a.seed, a.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
