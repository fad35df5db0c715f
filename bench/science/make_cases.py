#!/usr/bin/python3
"""Synthetic FCS curves for the answer benchmark, from three generators of
the SD, one run directory per draw, ready for `korvel --batch --classic`.

Lags, grid and kernel as make_curves.py (1 us to 10 s multi-tau, 3-D
diffusion with kstr 0.2, G(0) = 0.25, 140 grid points; times in ns). The
generators differ in the SD of the curve:
  base     make_curves.py's: sd = G0 rel (sqrt(w1 / w) + 1/20), falling to
           1/20 of rel G0 at long lags
  koppel   a Koppel-type SD with a particle-number term and a shot term
           falling as 1/width: sd = G0 rel sqrt((1 + (g/G0)^2)/2 + w1/w),
           so it stays at 0.71-0.95 of rel G0 at long lags
  repeats  K = 4..8 repeats (K from the seed), each with the base SD times
           sqrt(K); the curve is their mean and its SD the one korvel-import
           estimates from the repeats (--importer: the K repeats go through
           `korvel-import --average`, and its data file's SD is taken);
           without --importer the raw scatter of the repeats / sqrt(K) at
           each lag, as correlator software gives it (chi with K - 1
           degrees of freedom: the SD itself is noisy)
rel is 0.3 % (low), 1 % (med) or 3 % (high).

Cases (species centres at 30 us, 100 us and 1 ms):
  two10-med, two10-med-85   100 us and 1 ms, equal / 0.85:0.15 fractions
  two5-low, two5-low-85     200 us and 1 ms (a factor 5), equal / 0.85:0.15
  two5-med, two3-low        200 us and 1 ms at med; 333 us and 1 ms at low
  one-med, one-high         one species at 100 us
  one30-med                 one species at 30 us
  lognormal4-med, lognormal5-med   one log-normal at 100 us, 0.4 / 0.5 decades
  three-med                 30 us, 300 us, 3 ms, equal
  narrow-med                30 us and 1 ms, equal, on a grid 1 us .. 300 us
                            (the slow species half a decade beyond taumax)
  triplet-off-med           one species at 100 us with a triplet term (T 0.2,
                            3 us) in the data, left out of datkorve
  triplet-on-med            the same with trip and tautrip in datkorve

Beside datkorve and SYN.DAT, korvel-run.txt records the unit (ns) as
korvel-import does; with --triplet-record STATE also korvel-import's triplet
choice "triplet=STATE" for the runs whose datkorve has no triplet term
(uncertain: the importer left off a term that improves the fit, so korvel's
species count fits it). STATE "import" asks korvel-import itself (--importer
PATH): the draw without its lag-zero row, t in s, imported with the defaults,
and the state its korvel-run.txt records.

--noise-free writes the true curve with the same SD (for the chi-square of
the best competing model).

Usage: make_cases.py --gen GEN --case NAME --seed N --out DIR [--noise-free]
                     [--importer KORVEL_IMPORT] [--triplet-record STATE]
       make_cases.py --list
"""
import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import make_curves as mc  # noqa: E402

GENERATORS = ("base", "koppel", "repeats")
NOISE = mc.NOISE
US = 1e3  # ns

# name: (components, noise, grid's taumax in ns, triplet in the data, triplet in datkorve)
# components: list of ("species", tau_ns, fraction) or ("lognormal", mu_ns, width, fraction)
CASES = {
    "two10-med": ([("species", 100 * US, 0.5), ("species", 1000 * US, 0.5)], "med"),
    "two10-med-85": ([("species", 100 * US, 0.85), ("species", 1000 * US, 0.15)], "med"),
    "two5-low": ([("species", 200 * US, 0.5), ("species", 1000 * US, 0.5)], "low"),
    "two5-low-85": ([("species", 200 * US, 0.85), ("species", 1000 * US, 0.15)], "low"),
    "two5-med": ([("species", 200 * US, 0.5), ("species", 1000 * US, 0.5)], "med"),
    "two3-low": ([("species", 333 * US, 0.5), ("species", 1000 * US, 0.5)], "low"),
    "one-med": ([("species", 100 * US, 1.0)], "med"),
    "one-high": ([("species", 100 * US, 1.0)], "high"),
    "one30-med": ([("species", 30 * US, 1.0)], "med"),
    "lognormal4-med": ([("lognormal", 100 * US, 0.4, 1.0)], "med"),
    "lognormal5-med": ([("lognormal", 100 * US, 0.5, 1.0)], "med"),
    "three-med": ([("species", 30 * US, 1 / 3), ("species", 300 * US, 1 / 3), ("species", 3000 * US, 1 / 3)], "med"),
    "narrow-med": ([("species", 30 * US, 0.5), ("species", 1000 * US, 0.5)], "med"),
    "triplet-off-med": ([("species", 100 * US, 1.0)], "med"),
    "triplet-on-med": ([("species", 100 * US, 1.0)], "med"),
}
NARROW_TAUMAX_NS = 300 * US
TRIPLET = (0.2, 3 * US)  # fraction, time


def case_triplet(case):
    """(in the data, in datkorve)"""
    if case == "triplet-off-med":
        return True, False
    if case == "triplet-on-med":
        return True, True
    return False, False


def true_curve(case, lags):
    comps, _ = CASES[case]
    g = np.zeros(len(lags))
    for c in comps:
        if c[0] == "species":
            g += G0_frac(c[2]) * mc.kernel(lags, [c[1]])[:, 0]
        else:
            x = np.linspace(-6 * c[2], 6 * c[2], 2401)
            w = np.exp(-0.5 * (x / c[2]) ** 2)
            g += mc.kernel(lags, c[1] * 10.0 ** x) @ (G0_frac(c[3]) * w / w.sum())
    data_trip, _ = case_triplet(case)
    if data_trip:
        g *= (1 - TRIPLET[0]) + TRIPLET[0] * np.exp(-lags / TRIPLET[1])
    return g


def G0_frac(f):
    return mc.G0 * f


def base_sd(rel, widths):
    return mc.G0 * rel * (np.sqrt(mc.FIRST_WIDTH_NS / widths) + 1.0 / 20)


def importer_sd(importer, lags, reps):
    """The SD of the repeats' mean as korvel-import estimates it: the repeats
    as blocks of one plain table (t in s), imported with --average."""
    with tempfile.TemporaryDirectory(prefix="korvel-reps-") as tmp:
        src = os.path.join(tmp, "reps.txt")
        with open(src, "w") as f:
            for r in reps:
                for t, v in zip(lags, r):
                    f.write("%.9g %.9e\n" % (t * 1e-9, v))
        out = os.path.join(tmp, "run")
        subprocess.run([importer, "--average", "--time-unit", "s", "--out", out, src], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        rows = np.loadtxt(os.path.join(out, "reps.dat"))
    if rows.shape[0] != len(lags) or np.max(np.abs(rows[:, 0] / lags - 1)) > 1e-5:
        raise RuntimeError("korvel-import kept other lags than the repeats have")
    return rows[:, 2]


def draw(gen, case, seed, noise_free, importer=None):
    lags, widths = mc.lags_and_widths()
    g = true_curve(case, lags)
    rel = NOISE[CASES[case][1]]
    rng = np.random.default_rng(seed)
    if gen == "base":
        sd = base_sd(rel, widths)
        y = g if noise_free else g + rng.normal(0.0, 1.0, len(g)) * sd
    elif gen == "koppel":
        sd = mc.G0 * rel * np.sqrt((1 + (g / mc.G0) ** 2) / 2 + mc.FIRST_WIDTH_NS / widths)
        y = g if noise_free else g + rng.normal(0.0, 1.0, len(g)) * sd
    else:
        k = 4 + seed % 5
        one = base_sd(rel, widths) * math.sqrt(k)
        if noise_free:
            y, sd = g, one / math.sqrt(k)
        else:
            reps = g + rng.normal(0.0, 1.0, (k, len(g))) * one
            y = reps.mean(axis=0)
            sd = importer_sd(importer, lags, reps) if importer else reps.std(axis=0, ddof=1) / math.sqrt(k)
    return lags, y, sd


def imported_triplet_state(importer, out, lags, y, sd):
    """The triplet state korvel-import records for this curve."""
    table = os.path.join(out, "import-input.dat")
    with open(table, "w") as f:
        for t, v, s in zip(lags, y, sd):
            f.write("%.6g %.6e %.3e\n" % (t * 1e-9, v, s))
    run = os.path.join(out, "import-run")
    subprocess.run([importer, table, "--out", run], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL, check=True)
    state = ""
    with open(os.path.join(run, "korvel-run.txt")) as f:
        for line in f:
            if line.startswith("triplet="):
                state = line.strip().split("=", 1)[1]
    shutil.rmtree(run)
    os.remove(table)
    return state


def write_run(gen, case, seed, out, noise_free=False, triplet_record=None, importer=None):
    lags, y, sd = draw(gen, case, seed, noise_free, importer)
    taumax = NARROW_TAUMAX_NS if case == "narrow-med" else mc.LAST_LAG_NS
    _, in_datkorve = case_triplet(case)
    os.makedirs(out, exist_ok=True)
    np_ = len(lags) + 1
    with open(os.path.join(out, mc.DATAFILE), "w") as f:
        f.write("0 %.6e %.3e\n" % (mc.G0, sd[0]))
        for t, v, s in zip(lags, y, sd):
            f.write("%.6g %.6e %.3e\n" % (t, v, s))
    # The unit, as korvel-import records it: the answer's times and its
    # warning about fast populations rest on it.
    with open(os.path.join(out, "korvel-run.txt"), "w") as f:
        f.write("time_unit=ns\n")
        state = triplet_record
        if triplet_record == "import" and not in_datkorve:
            state = imported_triplet_state(importer, out, lags, y, sd)
        if state and not in_datkorve:
            f.write("triplet=%s\n" % state)
    with open(os.path.join(out, "datkorve"), "w") as f:
        f.write("1 %d %d 500 10\n" % (mc.GRID_POINTS, np_))
        f.write("1 %d 1\n" % np_)
        f.write("%s 0\n" % mc.DATAFILE)
        trip, tautrip = TRIPLET if in_datkorve else (0, 1)
        f.write("0 %g %g %g\n" % (mc.KSTR, trip, tautrip))
        f.write("%.4f %g %g\n" % (mc.G0, mc.FIRST_WIDTH_NS, taumax))
        f.write("0\n1\n1\n0.1\n1\n0\n2\n1.0\n")


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--gen", choices=GENERATORS, default="base")
    ap.add_argument("--case", choices=sorted(CASES))
    ap.add_argument("--seed", type=int)
    ap.add_argument("--out")
    ap.add_argument("--noise-free", action="store_true")
    ap.add_argument("--importer", default=None,
                    help="korvel-import: the repeats' SD as it estimates them, and --triplet-record import")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--triplet-record", default=None)
    a = ap.parse_args()
    if a.list:
        for name, (comps, noise) in CASES.items():
            print(name, noise, comps)
        return 0
    if a.case is None or a.seed is None or a.out is None:
        ap.error("--case, --seed and --out are needed")
    if a.triplet_record == "import" and not a.importer:
        ap.error("--triplet-record import needs --importer")
    write_run(a.gen, a.case, a.seed, a.out, a.noise_free, a.triplet_record, a.importer)
    return 0


if __name__ == "__main__":
    sys.exit(main())
