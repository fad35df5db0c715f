#!/usr/bin/env python3
"""Checks that two reports of one run, written in two time units, give the
same physical times and the same everything else.

usage: compare_units.py FOLDER_A UNIT_A FOLDER_B UNIT_B

Every table: the same header with the unit renamed, the same rows; a time
column (tau..., lag..., centroid_<unit>) is A's converted to UNIT_B within
float precision, every other field is the same text. summary.json: the same
object, its times (peak ends, spans and centroids, grid ends) converted, the
species models' and the answer's log10 times shifted by the decades between
the units, time_unit the unit named; the answer's text, whose times read in
the unit that suits each, the same. The page: a table column that names the
unit converted at the digits the page prints; every other cell, the times
that read in the unit that suits each included, the same.
Exits 1 with the differences on standard error.
"""
import csv
import json
import math
import re
import sys

EXPONENT = {"s": 0, "ms": -3, "us": -6, "ns": -9}
LABEL = {"us": "\u00b5s"}
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
    return cond


def near(a, b, rel):
    if math.isnan(a) and math.isnan(b):
        return True
    return abs(a - b) <= rel * max(abs(a), abs(b))


def compare_tables(fa, ua, fb, ub, factor):
    for name in ("distribution.csv", "fit.csv", "cycles.csv", "peaks.csv"):
        ra = list(csv.reader(open(f"{fa}/{name}")))
        rb = list(csv.reader(open(f"{fb}/{name}")))
        renamed = [h[: -len(ua)] + ub if h.endswith("_" + ua) else h for h in ra[0]]
        if not check(rb[0] == renamed, f"{name}: header {rb[0]}, expected {renamed}"):
            continue
        check(len(ra) == len(rb), f"{name}: {len(rb)} lines, expected {len(ra)}")
        times = [h.endswith("_" + ua) for h in ra[0]]
        for n, (a, b) in enumerate(zip(ra[1:], rb[1:]), 2):
            for k, (x, y) in enumerate(zip(a, b)):
                what = f"{name} line {n} {rb[0][k]}: {y}, from {x} {ua}"
                if times[k]:
                    check(near(float(x) * factor, float(y), 2e-8), what)
                else:
                    check(x == y, what)


def compare_json(a, b, ua, ub, factor, where):
    if isinstance(a, dict):
        if not check(isinstance(b, dict), f"summary.json {where}: not an object"):
            return
        keys = {(k[: -len(ua)] + ub if k.endswith("_" + ua) else k): k for k in a}
        check(set(keys) == set(b), f"summary.json {where}: keys {sorted(b)}, expected {sorted(keys)}")
        is_log_time = a.get("name") in ("log10_tau", "log10_tautrip")
        for kb, ka in keys.items():
            if kb not in b:
                continue
            here = f"{where}.{kb}"
            va, vb = a[ka], b[kb]
            if ka == "time_unit":
                check((va, vb) == (ua, ub), f"summary.json time_unit {va}, {vb}")
            elif ka != kb or (where.endswith(".grid") and ka in ("taumin", "taumax")):
                check(va is None and vb is None or near(va * factor, vb, 2e-8), f"summary.json {here}: {vb}, from {va}")
            elif is_log_time and ka == "value":
                decades = EXPONENT[ua] - EXPONENT[ub]
                check(va is None and vb is None or abs(va + decades - vb) <= 1e-9 * (1 + abs(vb)),
                      f"summary.json {here}: {vb}, from {va}")
            else:
                compare_json(va, vb, ua, ub, factor, here)
    elif isinstance(a, list):
        if check(isinstance(b, list) and len(a) == len(b), f"summary.json {where}: another list"):
            for n, (x, y) in enumerate(zip(a, b)):
                compare_json(x, y, ua, ub, factor, f"{where}[{n}]")
    else:
        check(a == b, f"summary.json {where}: {b!r}, expected {a!r}")


NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")


def tables(page):
    """Every table of the page as rows of (header, cell) texts."""
    out = []
    for t in re.findall(r"<table>(.*?)</table>", page, re.S):
        rows = [re.findall(r"<t([hd])[^>]*>(.*?)</t[hd]>", r) for r in re.findall(r"<tr[^>]*>(.*?)</tr>", t, re.S)]
        out.append(rows)
    return out


def same_but_times(x, y, convert, what):
    """Cells x, y: the same text around their numbers; convert(i, value) says
    what the i-th number of x becomes (None: the same)."""
    nx, ny = NUMBER.findall(x), NUMBER.findall(y)
    if not check(NUMBER.sub("#", x) == NUMBER.sub("#", y) and len(nx) == len(ny), f"{what}: {y!r} against {x!r}"):
        return
    for i, (p, q) in enumerate(zip(nx, ny)):
        want = convert(i, float(p))
        if want is None:
            check(p == q, f"{what}: {y!r} against {x!r}")
        else:
            # the page's digits: at least three significant ones
            check(near(want, float(q), 6e-3) if want else float(q) == 0, f"{what}: {q} where {want:.6g} is due")


def compare_page(fa, ua, fb, ub, factor):
    pa = open(f"{fa}/index.html", encoding="utf-8").read()
    pb = open(f"{fb}/index.html", encoding="utf-8").read()
    la, lb = LABEL.get(ua, ua), LABEL.get(ub, ub)
    check(f"lag and diffusion times in <b>{lb}</b>" in pb, "index.html does not name the unit " + lb)
    ta, tb = tables(pa), tables(pb)
    if not check(len(ta) == len(tb), "index.html: another number of tables"):
        return
    for rows_a, rows_b in zip(ta, tb):
        if not check(len(rows_a) == len(rows_b), "index.html: a table with another number of rows"):
            continue
        headed = all(kind == "h" for kind, _ in rows_a[0])  # else rows of a name and a value
        head = [h.replace(f"({la})", "(UNIT)") for _, h in rows_a[0]] if headed else []
        for n, (ra, rb) in enumerate(zip(rows_a, rows_b)):
            if headed and n == 0:
                check([h.replace(f"({lb})", "(UNIT)") for _, h in rb] == head, f"index.html header {rb}")
                continue
            key = ra[0][1]
            for k, ((_, x), (_, y)) in enumerate(zip(ra, rb)):
                col = head[k] if k < len(head) else ""
                what = f"index.html {key} / {col or k}"
                if "(UNIT)" in col:
                    same_but_times(x, y, lambda i, v: v * factor, what)
                else:
                    check(x == y, f"{what}: {y!r} against {x!r}")


def main():
    fa, ua, fb, ub = sys.argv[1:5]
    factor = 10.0 ** (EXPONENT[ua] - EXPONENT[ub])
    compare_tables(fa, ua, fb, ub, factor)
    compare_json(json.load(open(f"{fa}/summary.json")), json.load(open(f"{fb}/summary.json")), ua, ub, factor, "")
    compare_page(fa, ua, fb, ub, factor)
    if failures:
        sys.stderr.write("\n".join(failures[:40]) + "\n")
        sys.exit(1)


if __name__ == "__main__":
    main()
