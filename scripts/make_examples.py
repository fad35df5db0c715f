#!/usr/bin/env python3
"""Writes the bundled example cases: synthetic FCS curves with realistic noise.

Each curve is free 3-D diffusion through a Gaussian volume (structure
parameter S = 5, so kstr = 1/S = 0.2), sampled on a multiple-tau lag grid
(16 lags at the first spacing, then 8 per doubling) from the first lag, as
correlators write them; the program takes the first point as lag zero. (The
benchmark case keeps the lag-0 row it was first made with.) The standard deviation of each point falls
with the width of its lag channel (more averaging at long lags), plus a
floor; Gaussian noise of that size is added with a fixed seed, so the files
are the same on every run of this script.

Usage: scripts/make_examples.py [REPO_ROOT]
"""
import math
import os
import random
import sys

KSTR = 0.2            # 1 / structure parameter
FIRST_LAG_NS = 200.0  # first channel width, ns
LAST_LAG_NS = 1.0e9   # about 1 s


def multi_tau_lags(count=None, from_zero=False):
    """Lag times in ns: 16 at the first width, then 8 per doubling, up to
    about 1 s, or exactly `count` lags; with `from_zero` a lag-0 row first."""
    lags = [0.0]
    width = FIRST_LAG_NS
    t = 0.0
    for _ in range(16):
        t += width
        lags.append(t)
    while (t < LAST_LAG_NS) if count is None else (len(lags) < count):
        width *= 2
        for _ in range(8):
            t += width
            lags.append(t)
    if not from_zero:
        lags = lags[1:]
    return lags if count is None else lags[:count]


def channel_widths(lags):
    return [FIRST_LAG_NS] + [max(FIRST_LAG_NS, lags[i] - lags[i - 1]) for i in range(1, len(lags))]


def g_model(t, species):
    return sum(a / ((1 + t / tau) * math.sqrt(1 + KSTR * KSTR * t / tau)) for a, tau in species)


def curve(species, rel_noise, seed, count=None, from_zero=False):
    rng = random.Random(seed)
    lags = multi_tau_lags(count, from_zero)
    g0 = g_model(0.0, species)
    rows = []
    for t, w in zip(lags, channel_widths(lags)):
        sd = g0 * (rel_noise * math.sqrt(FIRST_LAG_NS / w) + rel_noise / 20)
        rows.append((t, g_model(t, species) + rng.gauss(0.0, sd), sd))
    return rows


def write_case(root, name, datafile, sets, ma, taumin, taumax, itmax, ncycle, readme):
    d = os.path.join(root, name)
    os.makedirs(d, exist_ok=True)
    np_ = len(sets[0])
    with open(os.path.join(d, datafile), "w") as f:
        for rows in sets:
            for t, g, sd in rows:
                f.write("%.6g %.6e %.3e\n" % (t, g, sd))
    amptot = sets[0][0][1]  # G at the first lag, taken as lag zero: the total amplitude
    with open(os.path.join(d, "datkorve"), "w") as f:
        f.write("%d %d %d %d %d\n" % (len(sets), ma, np_, itmax, ncycle))
        for _ in sets:
            f.write("1 %d 1\n" % np_)          # whole curve, lag zero out of the fit
        f.write("%s 0\n" % datafile)           # baseline already 0
        f.write("0 %g 0 1\n" % KSTR)           # spare kstr trip tautrip
        f.write("%.4f %g %g\n" % (amptot, taumin, taumax))
        f.write("0\n1\n1\n0.1\n1\n0\n2\n1.0\n")  # restart sflag drf cpar stype spacing noise chi_up
    with open(os.path.join(d, "README"), "w") as f:
        f.write(readme.strip() + "\n")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    ex = os.path.join(root, "examples")
    write_case(ex, "one-species", "ONE.DAT", [curve([(0.5, 5.0e4)], 0.004, 11)], 60, 1e3, 1e8, 500, 10,
               """
One species: tau_D = 50 us (50000 ns), G(0) = 0.5, one curve of %d lags (multiple-tau,
200 ns to 1 s, in ns), SD in the third column (noise 2). Expected: one peak near 5e4 ns.
""" % len(multi_tau_lags()))
    write_case(ex, "two-species", "TWO.DAT", [curve([(0.3, 3.0e4), (0.2, 3.0e5)], 0.003, 22)], 60, 1e3, 1e8,
               500, 10, """
Two species a decade apart: tau_D = 30 us and 300 us (3e4 and 3e5 ns), amplitudes 0.3 and 0.2,
one curve of %d lags, SD in the third column. Expected: two peaks near 3e4 and 3e5 ns.
""" % len(multi_tau_lags()))
    bench = os.path.join(root, "bench", "data")
    sets = [curve([(0.3, 3.0e4), (0.2, 3.0e5)], 0.003, 30 + k, 200, True) for k in range(3)]
    write_case(bench, "standard", "BENCH.DAT", sets, 153, 1e3, 1e8, 200, 3, """
Benchmark case: ma 153, three repeats of the two-species curve, 200 lags each.
""")


if __name__ == "__main__":
    main()
