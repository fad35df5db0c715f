#!/usr/bin/python3
"""Tally of the run's answer: N draws of every case and generator of
make_cases.py, each run by `korvel --batch --classic` in a scratch
directory (on a copy of build/korvel; the repeats' SD from a copy of
build/korvel-import), and what the answer (the answer rows
of <datafile>.SPC), the classic peak table and the warnings of the console
made of it. Per case and generator, also once on the noise-free curve: the
chi-square of the truth's model and of the best competing model (the best of
the models with another number or kind of populations; `dchi2` their
difference), which says whether the data can tell at all.

Columns (draws of the case):
  model      answers with the model decided (probability >= 0.95)
  number     answers with the number of populations inside the grid decided
             (the model, or its readings of that number together, >= 0.95);
             right: the leading reading's populations match the truth (count,
             each centroid within half the separation in log10 tau, or 0.3
             decades for one population; the kind too where the model is
             decided or the truth is broad); wrong: decided and not right
             ("confidently wrong")
  und        undecided answers; ok: the truth's reading is among the readings
             the answer names
  not one    answers that are not a decided single population (three species)
  table      the classic table's species and broad rows match the truth the
             same way; one: exactly one such row
  width      log-normal cases: one broad population whose width is within 0.1
             decades of the truth
  edge       narrow case: the answer names a slow population beyond taumax
  warned     draws with a warning of the answer block; trip: with the
             triplet cause (dark state or afterpulsing)
  dark       answers that name a population as photophysics (a dark state
             or afterpulsing in a run without a triplet term)
  TEST       with --errors (runs with --classic --errors --report): draws
             whose reported distribution has TEST above 0.1 (the page's
             warning before it was confined to runs without --classic), of
             them / of the others those whose --errors table is right: its
             species and broad rows match the truth and every centroid lies
             within 2 of its sd of the true one; page: draws whose
             summary.json still warns of TEST
  ratio      decided right pairs: the answer's sd / the draw-to-draw sd of
             centroid (c1, c2) and fraction (f1)

Usage: answer_tally.py [--build BUILD] [--draws N] [--first-seed S] [--jobs J]
                       [--gen GEN,...] [--errors] [--triplet-record STATE] [CASE...]
"""
import argparse
import glob
import json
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
import make_cases as mk  # noqa: E402

# A row of the classic table: label, centroid as a time, its sd in decades,
# the half-max span, width, area +- sd, fraction +- sd.
ROW = re.compile(r"^ +(\d+|fast|slow) +([0-9.]+) (ns|us|ms|s) +(\S+) +(.+?) +(\S+) +(\S+) \+- (\S+) +(\S+) \+- (\S+)$")
UNIT_NS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def truth_populations(case):
    """[(kind, x, fraction, width)] inside the grid, and the populations beyond it."""
    comps, _ = mk.CASES[case]
    inside, beyond = [], []
    for c in comps:
        if c[0] == "species":
            p = ("species", math.log10(c[1]), c[2], 0.0)
        else:
            p = ("broad", math.log10(c[1]), c[3], c[2])
        if case == "narrow-med" and c[1] > mk.NARROW_TAUMAX_NS:
            beyond.append(p)
        else:
            inside.append(p)
    return inside, beyond


def truth_model(case):
    comps, _ = mk.CASES[case]
    if comps[0][0] == "lognormal":
        return "one_lognormal"
    return {1: "one_species", 2: "two_species", 3: "three_species"}[len(comps)]


def matches(pops, truth, kinds=True):
    """pops: [(kind, x)] in order of x; kinds: the kinds must agree too."""
    if len(pops) != len(truth):
        return False
    xs = [t[1] for t in truth]
    for i, (p, t) in enumerate(zip(pops, truth)):
        if kinds and p[0] != t[0]:
            return False
        gaps = [abs(xs[i] - xs[j]) for j in range(len(xs)) if j != i]
        tol = 0.5 * min(gaps) if gaps else 0.3
        if abs(p[1] - t[1]) > tol:
            return False
    return True


def parse_spc(path):
    a = {"decided": False, "leading": 0, "readings": [], "edges": [], "models": {}}
    for line in open(path):
        f = line.rstrip("\n").split("\t")
        if f[0] == "answer":
            a["decided"], a["leading"] = f[1] == "1", int(f[2])
            a["count"], a["count_p"], a["count_decided"] = int(f[3]), float(f[4]), f[5] == "1"
            a["count_reading"] = int(f[6]) if len(f) > 6 else 0
        elif f[0] == "reading":
            a["readings"].append({"model": f[1], "p": float(f[2]), "pops": []})
        elif f[0] == "population":
            v = [float(x) for x in f[3:9]]
            a["readings"][-1]["pops"].append({"kind": f[2], "x": v[0], "x_sd": v[1], "f": v[2], "f_sd": v[3],
                                              "w": v[4]})
        elif f[0] == "edge":
            v = [float(x) for x in f[3:7]]
            a["edges"].append({"kind": f[1], "estimated": f[2] == "1", "x": v[0], "f": v[2]})
        elif len(f) >= 5 and f[0] not in ("count", "best", "points", "priors"):
            a["models"][f[0]] = (float(f[2]), float(f[4]))
    return a


def table_rows(out):
    at = out.find("\n Peaks of the classic solution")
    if at < 0:
        return []
    rows = []
    for line in out[at:].split("\n")[3:]:
        m = ROW.match(line)
        if not m:
            break
        rows.append((m.group(1), math.log10(float(m.group(2)) * UNIT_NS[m.group(3)])))
    kinds = []
    broad = set(int(n) for n in re.findall(r"\n Peak (\d+): one broad population", out[at:]))
    broad |= set(int(n) for n in re.findall(r"\n Broad peak (\d+):", out[at:]))
    for label, x in rows:
        if label in ("fast", "slow"):
            continue
        kinds.append(("broad" if int(label) in broad else "species", x))
    return kinds


def warnings(out):
    at = out.find("\n Answer: ")
    text = out[at:] if at >= 0 else ""
    ws = re.findall(r"\n Warning: (.*?)(?=\n [A-Z]|\nDONE|$)", text, re.S)
    return [" ".join(w.split()) for w in ws]


def reported_table(summary):
    """The --errors table's species and broad rows: [(kind, x, x_sd)]."""
    unit = summary.get("time_unit") or "ns"
    rows = []
    for p in summary.get("peaks", []):
        if p.get("source") == "reported" and p.get("kind") in ("species", "broad"):
            c = p.get("centroid_" + unit)
            sd = p.get("centroid_sd_log10")
            if c and c > 0:
                rows.append((p["kind"], math.log10(c), sd if sd is not None else math.nan))
    return rows


def run_one(exe, gen, case, seed, scratch, noise_free=False, importer=None, errors=False, triplet_record=None):
    d = os.path.join(scratch, f"{gen}-{case}-{seed}{'-nf' if noise_free else ''}")
    mk.write_run(gen, case, seed, d, noise_free, triplet_record, importer)
    args = [exe, "--batch", "--classic"] + (["--errors", "--report"] if errors else [])
    r = subprocess.run(args, cwd=d, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       stdin=subprocess.DEVNULL, text=True, timeout=600)
    out = r.stdout
    spc = os.path.join(d, "SYN.DAT.SPC")
    res = {"status": r.returncode, "answer": parse_spc(spc) if os.path.exists(spc) else None,
           "table": table_rows(out), "warnings": warnings(out)}
    summaries = glob.glob(os.path.join(d, "*.report", "summary.json"))
    if errors and summaries:
        s = json.load(open(summaries[0]))
        res["test"] = s.get("test")
        res["page_test"] = any(w.startswith("TEST of the reported") for w in s.get("warnings", []))
        res["reported"] = reported_table(s)
    shutil.rmtree(d, ignore_errors=True)
    return res


COMPETITORS = {
    "one_species": ("one_lognormal",),
    "one_lognormal": ("one_species", "two_species"),
    "two_species": ("one_species", "one_lognormal"),
    "three_species": ("two_species", "two_lognormals", "one_lognormal"),
}


def competing_chi2(case, models):
    """chi-square of the truth's model and of the best competitor, noise-free."""
    truth = truth_model(case)
    t = models.get(truth, (math.nan, 0))[0]
    other = [models[k][0] for k in COMPETITORS[truth] if k in models]
    return t, min(other) if other else math.nan


LEVELS = (0.8, 0.9, 0.95, 0.99)


def decide_at(a, level):
    """The number decided at another probability level alone, from the
    readings' probabilities: the leading reading of the decided number, or
    None. Where the run's number held 0.95 but the run left it open (the
    richer-fit guard, or a rival the data do not exclude), it stays open at
    every level; the exclusion test itself is not redone here."""
    by = {}
    for r in a["readings"]:
        by[len(r["pops"])] = by.get(len(r["pops"]), 0.0) + r["p"]
    if not by:
        return None
    n = max(by, key=by.get)
    guard_open = not a["count_decided"] and a["count_p"] >= 0.95
    if by[n] < level or guard_open:
        return None
    return next(r for r in a["readings"] if len(r["pops"]) == n)


def tally(results, case):
    inside, beyond = truth_populations(case)
    n = len(results)
    s = {"n": n, "dec": 0, "model": 0, "right": 0, "wrong": 0, "und": 0, "und_ok": 0, "none": 0, "table": 0, "one": 0,
         "width": 0, "edge": 0, "warned": 0, "trip": 0, "never_one": 0, "dark": 0,
         "test": [0, 0, 0, 0, 0]}  # TEST > 0.1: right table, all; TEST <= 0.1: right, all; page warns
    s["levels"] = {lv: [0, 0] for lv in LEVELS}
    cs = {0: [], 1: []}
    sds = {0: [], 1: []}
    fs, fsd = [], []
    for r in results:
        a = r["answer"]
        if r["warnings"]:
            s["warned"] += 1
        if any("dark state" in w for w in r["warnings"]):
            s["trip"] += 1
        if "test" in r and r["test"] is not None:
            rep = r["reported"]
            ok = matches([(k, x) for k, x, _ in rep], inside) and all(
                abs(x - t[1]) <= 2 * sd for (_, x, sd), t in zip(rep, inside))
            hi = r["test"] > 0.1
            s["test"][0 if hi else 2] += ok
            s["test"][1 if hi else 3] += 1
            s["test"][4] += r["page_test"]
        tab = r["table"]
        s["table"] += matches(tab, inside)
        s["one"] += len(tab) == 1
        if a is None or not a["readings"]:
            s["none"] += 1
            continue
        # The reading the tables follow: that of the decided number (not
        # always the most probable one), else the most probable.
        lead = a["readings"][a["count_reading"] if a["count_decided"] else 0]
        pops = [(p["kind"], p["x"]) for p in lead["pops"]]
        s["dark"] += any(e["kind"] == "photophysics" for e in a["edges"])
        for lv in LEVELS:
            r = decide_at(a, lv)
            if r is not None:
                ok = matches([(p["kind"], p["x"]) for p in r["pops"]], inside,
                             kinds=r["p"] >= lv or inside[0][0] == "broad")
                s["levels"][lv][0 if ok else 1] += 1
        if a["decided"]:
            s["model"] += 1
        if a["count_decided"]:
            s["dec"] += 1
            # A decided number with an undecided kind (one species or one
            # narrow log-normal) is right where the places are.
            ok = matches(pops, inside, kinds=a["decided"] or inside[0][0] == "broad")
            s["right"] += ok
            s["wrong"] += not ok
            if ok and len(inside) == 2:
                for i in (0, 1):
                    cs[i].append(lead["pops"][i]["x"])
                    sds[i].append(lead["pops"][i]["x_sd"])
                fs.append(lead["pops"][0]["f"])
                fsd.append(lead["pops"][0]["f_sd"])
        else:
            s["und"] += 1
            named = a["readings"][: max(a["leading"], 1)]
            s["und_ok"] += any(matches([(p["kind"], p["x"]) for p in rd["pops"]], inside) for rd in named)
        if len(lead["pops"]) != 1 or not a["count_decided"]:
            s["never_one"] += 1
        if inside and inside[0][0] == "broad" and len(lead["pops"]) == 1 and lead["pops"][0]["kind"] == "broad":
            s["width"] += abs(lead["pops"][0]["w"] - inside[0][3]) <= 0.1
        if beyond and any(e["kind"] == "slow" and e["estimated"] for e in a["edges"]):
            s["edge"] += 1
    ratio = []
    if len(cs[0]) >= 5:
        for i in (0, 1):
            spread = statistics.stdev(cs[i])
            ratio.append(statistics.median(sds[i]) / spread if spread > 0 else math.nan)
        spread = statistics.stdev(fs)
        ratio.append(statistics.median(fsd) / spread if spread > 0 else math.nan)
    s["ratio"] = ratio
    return s


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--draws", type=int, default=20)
    ap.add_argument("--first-seed", type=int, default=1)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--gen", default=",".join(mk.GENERATORS))
    ap.add_argument("--errors", action="store_true", help="run with --errors --report too, for the TEST column")
    ap.add_argument("--triplet-record", default=None,
                    help="korvel-import's triplet choice in korvel-run.txt where datkorve has none "
                         "(uncertain; import: korvel-import's own choice on each draw)")
    ap.add_argument("cases", nargs="*")
    a = ap.parse_args()
    cases = a.cases or list(mk.CASES)
    gens = a.gen.split(",")
    scratch = tempfile.mkdtemp(prefix="korvel-answer-")
    exe = os.path.join(scratch, "korvel")
    shutil.copy(os.path.join(a.build, "korvel"), exe)
    importer = os.path.join(scratch, "korvel-import")
    shutil.copy(os.path.join(a.build, "korvel-import"), importer)
    seeds = range(a.first_seed, a.first_seed + a.draws)
    print(f"seeds {seeds.start}-{seeds.stop - 1}, {a.draws} draws per case and generator")
    levels = []
    print("| gen | case | dchi2 | model decided | number decided: right / wrong | und (ok) | not one | table right (one) "
          "| width | edge | warned (trip) | dark | ratio c1 c2 f1 |" + (" TEST > 0.1: right / all; else; page |" if a.errors else ""))
    print("|---|---|---|---|---|---|---|---|---|---|---|---|---|" + ("---|" if a.errors else ""))
    try:
        with ThreadPoolExecutor(a.jobs) as pool:
            for gen in gens:
                for case in cases:
                    nf = pool.submit(run_one, exe, gen, case, 0, scratch, True, None, False, a.triplet_record)
                    futs = [pool.submit(run_one, exe, gen, case, sd, scratch, False, importer, a.errors, a.triplet_record)
                            for sd in seeds]
                    results = [f.result() for f in futs]
                    nfr = nf.result()
                    t, c = competing_chi2(case, nfr["answer"]["models"]) if nfr["answer"] else (math.nan, math.nan)
                    s = tally(results, case)
                    rt = " ".join("%.2f" % x for x in s["ratio"]) or "-"
                    tt = s["test"]
                    test = f" {tt[0]} / {tt[1]}; {tt[2]} / {tt[3]}; {tt[4]} |" if a.errors else ""
                    print(f"| {gen} | {case} | {c - t:.3g} | {s['model']} | {s['right']} / {s['wrong']} | "
                          f"{s['und']} ({s['und_ok']}) | {s['never_one']} | {s['table']} ({s['one']}) | "
                          f"{s['width']} | {s['edge']} | "
                          f"{s['warned']} ({s['trip']}) | {s['dark']} | {rt} |{test}", flush=True)
                    levels.append((gen, case, c - t, s["levels"]))
        print("\nThe number decided at other probability levels alone (right / wrong), from the same runs' "
              "probabilities (not the run's rule: decide_at):")
        print("| gen | case | dchi2 | " + " | ".join(str(lv) for lv in LEVELS) + " |")
        print("|---|---|---|" + "---|" * len(LEVELS))
        for gen, case, dc, lv in levels:
            print(f"| {gen} | {case} | {dc:.3g} | " + " | ".join(f"{lv[x][0]} / {lv[x][1]}" for x in LEVELS) + " |")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
