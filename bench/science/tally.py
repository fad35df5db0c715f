#!/usr/bin/python3
"""Tally of the science benchmark: N draws of every case of make_curves.py,
each run by `korvel --batch --classic --errors` (with --single:
--classic=single) in a scratch directory, and what the classic solution and
the species count made of it.

Per case and draw, from the console: the species rows of the classic peak
table (rows labelled "fast"/"slow" are edge mass, counted apart), their
centroids, fractions and +- values; the width (sd of log10 tau) of each
species peak from the distribution in <datafile>.CLS; the supported count
and the most probable model of the species count (<datafile>.SPC).

Counted per case:
  resolved   two-species cases: two species peaks, each centroid within half
             the separation (in log10 tau) of its species
  one broad  exactly one species peak (a broad peak, joined from maxima whose
             dips are not real, counts as one)
  broad      draws whose classic table has a broad peak
  false      species peaks beyond the truth's count (one for single and
             log-normal cases), summed over draws; and draws with any
  edge       draws with an edge row
  width ok   log-normal: one species peak whose width is within 0.1
             decades of the truth
  ratio      reported +- / draw-to-draw sd of fraction and centroids, over
             the resolved draws (two-species) or the one-peak draws (others)
  count      species count: draws that give the truth's number of species,
             and the most probable models
  fit        the species count's fit of the truth's model: reported sd /
             draw-to-draw sd of each parameter (a amplitude, x log10 tau,
             w width, numbered from the fastest component); log-normal: draws
             whose fitted width is within 0.1 decades of the truth
  as before  with the edge rows counted as species, as the tables had them:
             peaks beyond the truth's count (and resolved draws, two species)

Usage: tally.py [--build BUILD] [--draws N] [--first-seed S] [--jobs J] [--single] [CASE...]
"""
import argparse
import math
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import make_curves  # noqa: E402

# A row of the classic table on the console: its label (a number, or
# "fast"/"slow" for edge mass), then the centroid (a time, or the grid's
# number where no record states the unit) and the rest.
ROW = re.compile(r"^ +(\d+|fast|slow) +[0-9.]+(?:e[0-9+-]+)?(?: (?:ns|us|ms|s))? ")


def classic_rows(out, cls_path):
    """The classic table's peaks: labels from the console, the numbers from
    the .CLS file's peak rows (region, log10 centroid and sd, fraction and
    sd, in the grid's unit), which are in the same order."""
    at = out.find("\n Peaks of the classic solution")
    if at < 0 or not os.path.exists(cls_path):
        return None
    labels = []
    for line in out[at:].splitlines()[3:]:
        m = ROW.match(line)
        if not m:
            break
        labels.append(m.group(1))
    with open(cls_path) as f:
        lines = f.read().splitlines()
    heads = [i for i, l in enumerate(lines) if l.startswith("peaks ")]
    if not heads:
        return None
    peaks = [l.split("\t") for l in lines[heads[-1] + 1:] if l.strip()]
    rows = []
    for label, v in zip(labels, peaks):
        rows.append({"label": label, "lo": float(v[1]), "hi": float(v[2]),
                     "centroid": float(v[3]), "centroid_sd": float(v[4]),
                     "fraction": float(v[9]), "fraction_sd": float(v[10])})
    return rows


def distribution(path):
    with open(path) as f:
        lines = f.read().splitlines()
    at = next(i for i, l in enumerate(lines) if l.endswith("$"))
    ma = int(lines[at + 1])
    return [(float(l.split("\t")[0]), float(l.split("\t")[1])) for l in lines[at + 2:at + 2 + ma]]


def width(dist, lo, hi):
    pts = [(math.log10(t), a) for t, a in dist if lo * (1 - 1e-3) <= t <= hi * (1 + 1e-3) and a > 0]
    s = sum(a for _, a in pts)
    mu = sum(x * a for x, a in pts) / s
    return math.sqrt(sum(a * (x - mu) ** 2 for x, a in pts) / s)


CLASSIC = "--classic"


def one_draw(korvel, case, seed, scratch):
    d = os.path.join(scratch, "%s-%d" % (case, seed))
    make_curves.write_run(case, seed, d)
    r = subprocess.run([korvel, "--batch", CLASSIC, "--errors"], cwd=d, capture_output=True, text=True)
    rows = classic_rows(r.stdout, os.path.join(d, make_curves.DATAFILE + ".CLS"))
    at = r.stdout.find("\n Peaks of the classic solution")
    res = {"seed": seed, "rows": rows,
           "broad": at >= 0 and r.stdout.find("\n Broad peak", at, r.stdout.find("\n Species count", at)) >= 0}
    if rows is not None:
        dist = distribution(os.path.join(d, make_curves.DATAFILE + ".CLS"))
        for row in rows:
            row["width"] = width(dist, row["lo"], row["hi"])
    spc = os.path.join(d, make_curves.DATAFILE + ".SPC")
    if os.path.exists(spc):
        with open(spc) as f:
            l = f.read().splitlines()
        res["count"] = int(l[0].split("\t")[1])
        res["best"] = l[1].split("\t")[1]
        res["fits"] = {}
        for row in l[4:]:
            v = row.split("\t")
            # The model rows (key, k, chisq, ln evidence, probability, then
            # name, value, sd per parameter); the answer's rows follow them.
            if v[0] in ("answer", "reading", "population", "edge") or len(v) < 5 or (len(v) - 5) % 3:
                continue
            res["fits"][v[0]] = [(float(v[i + 1]), float(v[i + 2])) for i in range(5, len(v), 3)]
    shutil.rmtree(d, ignore_errors=True)
    return res


def sd(values):
    return statistics.stdev(values) if len(values) > 2 else float("nan")


def tally(case, draws):
    kind, par, _ = make_curves.CASES[case]
    amp, tau = make_curves.truth(case)
    want = 2 if kind == "two" else 1
    x_true = sorted(math.log10(t) for t in tau) if kind == "two" else [math.log10(make_curves.CENTRE_NS)]
    half_sep = 0.5 * math.log10(par) if kind == "two" else None
    n = len(draws)
    resolved, one, false_peaks, false_draws, edge, width_ok, failed = 0, 0, 0, 0, 0, 0, 0
    broad = sum(1 for d in draws if d.get("broad"))
    good = []  # species rows of the draws that enter the error-bar ratio
    counts, bests = 0, {}
    before, resolved_before = 0, 0
    truth_key = {"two": "two_species", "one": "one_species", "lognormal": "one_lognormal"}[kind]
    fits = [d["fits"][truth_key] for d in draws if "fits" in d and truth_key in d["fits"]]
    for d in draws:
        if d["rows"] is None:
            failed += 1
            continue
        sp = [r for r in d["rows"] if r["label"] not in ("fast", "slow")]
        edge += len(sp) < len(d["rows"])
        one += len(sp) == 1
        false_peaks += max(0, len(sp) - want)
        false_draws += len(sp) > want
        before += max(0, len(d["rows"]) - want)
        if kind == "two" and len(sp) == 2 and all(abs(r["centroid"] - x) < half_sep for r, x in zip(sp, x_true)):
            resolved += 1
            resolved_before += len(d["rows"]) == 2
            good.append(sp)
        if kind != "two" and len(sp) == 1:
            good.append(sp)
            if kind == "lognormal" and abs(sp[0]["width"] - par) <= 0.1:
                width_ok += 1
        counts += d.get("count") == want
        bests[d.get("best")] = bests.get(d.get("best"), 0) + 1
    ratios = []
    for p in range(want if good else 0):
        for q in ("fraction", "centroid"):
            if q == "fraction" and want == 1:
                continue  # one peak holds all the species area
            spread = sd([g[p][q] for g in good])
            rep = statistics.mean(g[p][q + "_sd"] for g in good)
            ratios.append("%s%d %.2f" % (q[0], p + 1, rep / spread if spread > 0 else float("nan")))
    fit_ratios = []
    names = {"two": ["a1", "x1", "a2", "x2"], "one": ["a", "x"], "lognormal": ["a", "x", "w"]}[kind]
    for j, name in enumerate(names):
        values = [f[j][0] for f in fits]
        spread = sd(values)
        rep = statistics.mean(f[j][1] for f in fits) if fits else float("nan")
        fit_ratios.append("%s %.2f" % (name, rep / spread if spread > 0 else float("nan")))
    line = "%-14s n %3d" % (case, n)
    if kind == "two":
        line += "  resolved %3d" % resolved
    line += "  one %3d  broad %3d  false %3d (%3d draws)  edge %3d" % (one, broad, false_peaks, false_draws, edge)
    if kind == "lognormal":
        line += "  width ok %3d" % width_ok
    line += "  (as before %3d" % before
    line += ", resolved %3d)" % resolved_before if kind == "two" else ")"
    line += "\n    count=%d %3d  best %s" % (want, counts, " ".join("%s %d" % kv for kv in sorted(bests.items(), key=str)))
    if failed:
        line += "  no classic %d" % failed
    line += "\n    +- ratios (%d draws): %s" % (len(good), ", ".join(ratios) if ratios else "-")
    line += "\n    fit %s (%d draws): %s" % (truth_key, len(fits), ", ".join(fit_ratios))
    if kind == "lognormal":
        line += "; width within 0.1: %d" % sum(abs(f[2][0] - par) <= 0.1 for f in fits)
    return line


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default="build")
    ap.add_argument("--draws", type=int, default=100)
    ap.add_argument("--first-seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--single", action="store_true", help="run --classic=single, the solution at one alpha")
    ap.add_argument("cases", nargs="*")
    a = ap.parse_args()
    global CLASSIC
    if a.single:
        CLASSIC = "--classic=single"
    cases = a.cases or list(make_curves.CASES)
    scratch = tempfile.mkdtemp(prefix="korvel-science-")
    try:
        # A copy of the program, so that a rebuild during the tally changes nothing.
        korvel = os.path.join(scratch, "korvel")
        shutil.copy2(os.path.join(ROOT, a.build, "korvel"), korvel)
        with ThreadPoolExecutor(a.jobs) as pool:
            for case in cases:
                seeds = range(a.first_seed, a.first_seed + a.draws)
                draws = list(pool.map(lambda s: one_draw(korvel, case, s, scratch), seeds))
                print(tally(case, draws), flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
