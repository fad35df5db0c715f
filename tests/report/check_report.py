#!/usr/bin/env python3
"""Checks a run report folder against the run's result file.

usage: check_report.py SCHEMA RUN_DIR DATAFILE UNIT [errors] [classic]

UNIT is the report's; the result file is in the unit of RUN_DIR/korvel-run.txt
(time_unit=...), else ns, and its times are converted to UNIT to compare.

Every file present (and nothing else); the tables parse with
numpy.genfromtxt(names=True) under the header names of report_tables.h and
agree with the result file within its printed precision; fit.csv has one
row per point; summary.json validates against SCHEMA; every figure comes
in a double-column (NAME.ext, 7 in wide) and a single-column size
(NAME-1col.ext, 3.3 in): the PDF pages measure that in points (pdfinfo),
their text is set in 7-9 pt (the text matrices), the PNGs have the pixels
of 300 dpi and show what the PDFs show (pdftoppm at 300 dpi, compared in
blocks of 20 x 20 pixels), SVGs parse as XML; the page is self-contained. Exits 1 with the failed checks on standard error.
"""
import json
import math
import os
import re
import subprocess
import struct
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

import jsonschema
import numpy as np

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
    return cond


def read_result_file(path):
    """The stored-cycle rows, the distribution and the fit table of a .RES file,
    and the working fit start of every set (as read, divided by drf)."""
    lines = open(path).read().split("\n")
    jx = int(lines[0].split()[0])
    drf = int(lines[jx + 6])
    rows = {"fitstart": [int(lines[1 + g].split()[2]) // drf for g in range(jx)],
            "grid": [float(v) for v in lines[jx + 3].split()[1:3]]}
    for label in ("chi-square:", "iter:"):
        line = next(l for l in lines if l.startswith(label))
        rows[label] = [float(v) for v in line[len(label):].split()]
    at = next(i for i, l in enumerate(lines) if "$" in l)
    ma = int(lines[at + 1])
    fit_at = next(i for i, l in enumerate(lines) if l.startswith("Fluorescence"))
    dist = [tuple(map(float, l.split())) for l in lines[at + 2:fit_at] if l.strip()]
    assert len(dist) == ma, f"{path}: {len(dist)} grid rows, ma {ma}"
    res_at = next(i for i, l in enumerate(lines) if l.startswith("time (col 1)"))
    fit = [tuple(map(float, l.split())) for l in lines[fit_at + 1:res_at] if l.strip()]
    res = [tuple(map(float, l.split())) for l in lines[res_at + 1:] if l.strip()]
    return rows, np.array(dist), np.array(fit), np.array(res)


def table(path, header):
    text = open(path).read()
    check(text.endswith("\n"), f"{path}: no final newline")
    check(text.split("\n", 1)[0] == ",".join(header), f"{path}: header {text.split(chr(10), 1)[0]!r}, "
                                                         f"expected {','.join(header)!r}")
    t = np.genfromtxt(path, delimiter=",", names=True, dtype=None, encoding="utf-8")
    check(list(t.dtype.names) == header, f"{path}: numpy reads the names {t.dtype.names}")
    return np.atleast_1d(t)


def close(a, b, abs_tol, rel_tol, what):
    a, b = np.asarray(a, float), np.asarray(b, float)
    if not check(a.shape == b.shape, f"{what}: {a.shape} values, expected {b.shape}"):
        return
    bad = np.abs(a - b) > abs_tol + rel_tol * np.abs(b)
    check(not bad.any(), f"{what}: {int(bad.sum())} values differ, first at {int(np.argmax(bad))}: "
                         f"{a[bad][:1]} against {b[bad][:1]}")


EXPONENT = {"s": 0, "ms": -3, "us": -6, "ns": -9}


def data_unit(run):
    """The unit of the run's files: the record korvel-import writes, else ns
    (as for korvel, what is not a regular file is no record)."""
    path = os.path.join(run, "korvel-run.txt")
    if not os.path.isfile(path):
        return "ns"
    try:
        for line in open(path):
            if line.startswith("time_unit=") and line.strip()[10:] in EXPONENT:
                return line.strip()[10:]
    except OSError:
        pass
    return "ns"


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n", f"{path}: not a PNG")
    return struct.unpack(">II", head[16:24])


def png_pixels(path):
    # 8-bit RGB rows, each filtered "none": what the report writes. Returns
    # an array of height x width x 3, or None when the file is not that.
    data = open(path, "rb").read()
    pos, idat, head = 8, b"", None
    while pos + 8 <= len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    if not check(head is not None and head[2:] == (8, 2, 0, 0, 0), f"{path}: not 8-bit RGB without interlace"):
        return None
    w, h = head[0], head[1]
    raw = np.frombuffer(zlib.decompress(idat), np.uint8)
    if not check(raw.size == h * (1 + 3 * w), f"{path}: {raw.size} bytes of pixels for {w} x {h}"):
        return None
    rows = raw.reshape(h, 1 + 3 * w)
    if not check(not rows[:, 0].any(), f"{path}: rows with filters the check does not undo"):
        return None
    return rows[:, 1:].reshape(h, w, 3)


def ppm_pixels(path):
    data = open(path, "rb").read()
    magic, w, h, _, pixels = data.split(maxsplit=4)
    return np.frombuffer(pixels, np.uint8)[:int(w) * int(h) * 3].reshape(int(h), int(w), 3)


def block_means(x, n=20):
    h, w = x.shape[0] // n * n, x.shape[1] // n * n
    return x[:h, :w].astype(float).reshape(h // n, n, w // n, n, 3).mean(axis=(1, 3)) / 255


def check_png_shows_pdf(folder, stem):
    # The PNG against the PDF rasterised by poppler: antialiasing and font
    # hinting differ in single pixels, so the two are compared in blocks;
    # a shifted or cut band of rows, a scale off or red and blue swapped
    # moves some block by a quarter of the range or more.
    png = png_pixels(os.path.join(folder, stem + ".png"))
    if png is None:
        return
    with tempfile.TemporaryDirectory() as t:
        subprocess.run(["pdftoppm", "-r", str(DPI), "-singlefile", os.path.join(folder, stem + ".pdf"),
                        os.path.join(t, "page")], check=True)
        pdf = ppm_pixels(os.path.join(t, "page.ppm"))
    h, w = min(png.shape[0], pdf.shape[0]), min(png.shape[1], pdf.shape[1])
    worst = np.abs(block_means(png[:h, :w]) - block_means(pdf[:h, :w])).max()
    check(worst <= 0.12, f"{stem}.png: a block of 20 x 20 pixels differs from the PDF by {worst:.2f} of the range")


# The printed sizes of the figures, in inches: (file suffix, width, height).
SIZES = [("", 7.0, 4.4), ("-1col", 3.3, 2.75)]
DPI = 300
def pdf_page_points(path):
    out = subprocess.run(["pdfinfo", path], capture_output=True, text=True).stdout
    m = re.search(r"Page size:\s+([0-9.]+) x ([0-9.]+) pts", out)
    check(m is not None, f"{path}: pdfinfo gives no page size")
    return (float(m.group(1)), float(m.group(2))) if m else (0.0, 0.0)


def pdf_text_points(path):
    # The font size of every run of text: the scale of its text matrix
    # ("a b c d e f Tm" in cairo's content streams, the font set at 1).
    data = open(path, "rb").read()
    sizes = []
    for m in re.finditer(rb"(?<!end)stream\r?\n", data):
        try:  # a stream ends where its deflate data ends
            text = zlib.decompressobj().decompress(data[m.end():])
        except zlib.error:
            continue
        for t in re.finditer(rb"(-?[0-9.]+) (-?[0-9.]+) -?[0-9.]+ -?[0-9.]+ -?[0-9.]+ -?[0-9.]+ Tm", text):
            sizes.append(math.hypot(float(t.group(1)), float(t.group(2))))
    return sizes


def check_figure_size(folder, name, suffix, w_in, h_in):
    if name.endswith(".pdf"):
        w, h = pdf_page_points(os.path.join(folder, name))
        check(abs(w - 72 * w_in) < 1 and abs(h - 72 * h_in) < 1, f"{name}: page {w} x {h} pt, not {w_in} x {h_in} in")
        # Text in 7-9 pt; raised exponents at 3/4 of that, and the legend's
        # marker glyphs (text too) at the markers' size, are the exceptions.
        sizes = pdf_text_points(os.path.join(folder, name))
        inside = [s for s in sizes if 7 <= s <= 9]
        check(len(inside) >= 5 and len(inside) >= 0.5 * len(sizes) and min(sizes) >= 5,
              f"{name}: text runs of {sorted(round(s, 1) for s in sizes)} pt")
    elif name.endswith(".png"):
        w, h = png_size(os.path.join(folder, name))
        check((w, h) == (round(DPI * w_in), round(DPI * h_in)), f"{name}: {w} x {h} pixels, not {w_in} x {h_in} in at {DPI} dpi")


def main():
    schema_path, run, datafile, unit = sys.argv[1:5]
    flags = set(sys.argv[5:])
    folder = os.path.join(run, datafile + ".report")
    figures = [f + z[0] + e for f in ("fit", "distribution", "cycles") for z in SIZES for e in (".svg", ".png", ".pdf")]
    tables = ["distribution.csv", "fit.csv", "cycles.csv", "peaks.csv"]
    expected = set(figures + tables + ["summary.json", "index.html"])
    present = set(os.listdir(folder))
    check(present == expected, f"files: missing {sorted(expected - present)}, extra {sorted(present - expected)}")
    leftovers = [n for n in os.listdir(run) if n.startswith(datafile + ".report.tmp-")]
    check(not leftovers, f"temporary folders left: {leftovers}")

    rows, dist, fit, res = read_result_file(os.path.join(run, datafile + ".RES"))
    scale = 10.0 ** (EXPONENT[data_unit(run)] - EXPONENT[unit])  # result file time -> report time
    p = lambda n: os.path.join(folder, n)

    # %f prints 6 decimals (half a unit: 5e-7); %G 6 significant digits.
    dhead = [f"tau_{unit}", "amplitude"] + (["sd"] if "errors" in flags else []) + \
            (["classic"] if "classic" in flags else [])
    d = table(p("distribution.csv"), dhead)
    check(len(d) == len(dist), f"distribution.csv: {len(d)} rows, the result file {len(dist)} grid points")
    if len(d) == len(dist):
        close(d[f"tau_{unit}"], dist[:, 0] * scale, 0, 5e-6, "distribution.csv tau")
        close(d["amplitude"], dist[:, 1], 5.01e-7, 0, "distribution.csv amplitude")

    f = table(p("fit.csv"), ["set", "point", f"lag_{unit}", "g_measured", "g_model", "sd", "weighted_residual",
                             "fitted"])
    check(len(f) == len(fit), f"fit.csv: {len(f)} rows, ntot is {len(fit)}")
    if len(f) == len(fit):
        close(f[f"lag_{unit}"], fit[:, 0] * scale, 0, 5e-6, "fit.csv lag")
        close(f["g_measured"], fit[:, 1], 5.01e-7, 0, "fit.csv g_measured")
        close(f["g_model"], fit[:, 2], 5.01e-7, 0, "fit.csv g_model")
        close(f["weighted_residual"], res[:, 1], 5.01e-7, 0, "fit.csv weighted_residual")
        check(set(np.unique(f["fitted"])) <= {0, 1}, "fit.csv fitted is not 0/1")
        # Fitted: the points chi-square uses, after the working fit start of the set, with sd > 0.
        starts = np.array(rows["fitstart"])[f["set"] - 1]
        want = ((f["point"] > starts) & (f["sd"] > 0)).astype(int)
        close(f["fitted"], want, 0, 0, "fit.csv fitted")

    c = table(p("cycles.csv"), ["cycle", "stored", "iterations", "chi2_per_point", "sum", "entropy"])
    stored = c[c["stored"] == 1]
    check(len(stored) == len(rows["chi-square:"]), f"cycles.csv: {len(stored)} stored, the result file "
                                                   f"{len(rows['chi-square:'])}")
    if len(stored) == len(rows["chi-square:"]):
        close(stored["chi2_per_point"], rows["chi-square:"], 0, 5e-6, "cycles.csv chi2_per_point")
        close(stored["iterations"], rows["iter:"], 0, 0, "cycles.csv iterations")

    with_sd = "errors" in flags or "classic" in flags
    phead = ["source", "peak", f"tau_low_{unit}", f"tau_high_{unit}", f"centroid_{unit}", "area", "fraction"] + \
            (["centroid_sd_log10", "area_sd", "fraction_sd"] if with_sd else []) + \
            ["kind", "confidence", f"span_low_{unit}", f"span_high_{unit}", "span_width_log10"]
    pk = table(p("peaks.csv"), phead)
    check(len(pk) >= 1, "peaks.csv: no peak")
    # A peak's ends are grid points, and its centroid lies between them.
    grid = dist[:, 0] * scale
    for end in ("low", "high"):
        for v in np.atleast_1d(pk[f"tau_{end}_{unit}"]):
            check(np.isclose(grid, v, rtol=5e-6, atol=0).any(), f"peaks.csv tau_{end}_{unit} {v} is no grid point")
    for row in np.atleast_1d(pk):
        c, lo, hi = row[f"centroid_{unit}"], row[f"tau_low_{unit}"], row[f"tau_high_{unit}"]
        check(not np.isfinite(c) or lo * (1 - 1e-6) <= c <= hi * (1 + 1e-6),
              f"peaks.csv centroid_{unit} {c} outside {lo} .. {hi}")
        # The peak's own span lies inside its region, its width is that of its ends.
        slo, shi, w = row[f"span_low_{unit}"], row[f"span_high_{unit}"], row["span_width_log10"]
        check(lo * (1 - 1e-6) <= slo <= shi <= hi * (1 + 1e-6),
              f"peaks.csv span {slo} .. {shi} outside the region {lo} .. {hi}")
        check(abs(w - math.log10(shi / slo)) <= 1e-6, f"peaks.csv span_width_log10 {w} for {slo} .. {shi}")

    # One numbering, the console's: species and broad peaks 1, 2, ... per
    # source, edge mass labelled by its side.
    for source in ("reported", "classic"):
        rows_of = [r for r in np.atleast_1d(pk) if str(r["source"]) == source]
        numbers = [str(r["peak"]) for r in rows_of if str(r["kind"]) != "edge"]
        check(numbers == [str(n) for n in range(1, len(numbers) + 1)], f"peaks.csv {source}: numbered {numbers}")
        for r in rows_of:
            if str(r["kind"]) == "edge":
                check(str(r["peak"]) in ("fast edge", "slow edge"), f"peaks.csv {source}: an edge labelled {r['peak']}")

    summary = json.load(open(p("summary.json")))
    schema = json.load(open(schema_path))
    try:
        jsonschema.validate(summary, schema, cls=jsonschema.Draft202012Validator)
    except jsonschema.ValidationError as e:
        check(False, f"summary.json does not validate: {e.message} at {list(e.absolute_path)}")
    check(summary.get("time_unit") == unit, f"summary.json time_unit {summary.get('time_unit')}")
    check(summary.get("points") == len(fit), "summary.json points is not ntot")
    g = summary.get("grid", {})
    close([g.get("taumin"), g.get("taumax")], np.array(rows["grid"]) * scale, 0, 5e-6, "summary.json grid")
    if len(f) == len(fit):
        check(summary.get("fitted_points") == int(f["fitted"].sum()),
              f"summary.json fitted_points {summary.get('fitted_points')}, fit.csv {int(f['fitted'].sum())}")
    check(len(summary.get("peaks", [])) == len(pk), "summary.json and peaks.csv list other peaks")
    if len(summary.get("peaks", [])) == len(pk):
        kinds = [str(k) for k in np.atleast_1d(pk["kind"])]
        check([q.get("kind") for q in summary["peaks"]] == kinds, "summary.json and peaks.csv give other kinds")
        labels = [str(k) for k in np.atleast_1d(pk["peak"])]
        check([str(q.get("peak")) for q in summary["peaks"]] == labels, "summary.json and peaks.csv number other peaks")
    species = summary.get("species_count")
    check((species is None) == (summary.get("files", {}).get("species_file") is None),
          "summary.json: a species count without its file, or the file without the count")
    if "classic" in flags:
        check(species is not None, "summary.json: --classic ran but no species count")
    if species is not None:
        check(species["best"] in [m["model"] for m in species["models"]], "species_count: best is no model")
    answer = summary.get("answer")
    check((answer is None) == (species is None), "summary.json: an answer without a species count, or the reverse")
    if answer is not None and answer["count_decided"]:
        # The classic table follows a decided answer: its species and broad
        # rows are the answer's populations (a maximum the answer splits but
        # the distribution does not stays one row).
        rows_c = [q for q in summary["peaks"] if q["source"] == "classic" and q["kind"] != "edge"]
        kinds = {q["kind"] for q in answer["populations"]}
        check(len(rows_c) <= len(answer["populations"]), "classic table: more rows than the answer's populations")
        check(all(q["kind"] in kinds for q in rows_c), "classic table: a row of a kind the answer has not")
    best = min(rows["chi-square:"])
    check(abs(summary.get("chi2_per_point", -1) - best) <= 5e-6 * best, "summary.json chi2_per_point is not the best")

    for name in figures:
        if name.endswith(".pdf"):
            check(open(p(name), "rb").read(4) == b"%PDF", f"{name}: does not start with %PDF")
        elif name.endswith(".svg"):
            try:
                ET.parse(p(name))
            except ET.ParseError as e:
                check(False, f"{name}: not XML: {e}")
    for f in ("fit", "distribution", "cycles"):
        for suffix, w_in, h_in in SIZES:
            for e in (".png", ".pdf"):
                check_figure_size(folder, f + suffix + e, suffix, w_in, h_in)
            check_png_shows_pdf(folder, f + suffix)

    page = open(p("index.html"), encoding="utf-8").read()
    check(page.count("<svg") == 3, "index.html: not three inline figures")
    divisor = f"over the {summary.get('fitted_points')} fitted points"
    check(divisor in page and f"divided by all {len(fit)} points" in page,
          "index.html does not say what chi-square per point sums and divides by")
    check("<script" not in page.lower(), "index.html has a script")
    check("<th>kind</th><th>confidence</th>" in page, "index.html: the peak table lacks kind and confidence")
    if species is not None:
        check(page.count("<td class=\"l\">" + species["best"] + "</td>") == 1,
              "index.html: the species count table lacks its best model")
    if "classic" in flags:
        check(answer is not None, "summary.json: the species count ran but there is no answer")
    if answer is not None:
        first = page.find("<h2>")
        check(page.find("<h2>Answer</h2>") == first, "index.html does not lead with the answer")
        # The answer's table, before the next section, has a row for every
        # population of its reading and every edge, with summary.json's fraction.
        head = page[first:page.find("<h2>", first + 1)]
        check("<table class=\"answer\">" in head or not (answer["populations"] or answer["edges"]),
              "index.html: the answer has no table")
        for q in answer["populations"] + answer["edges"]:
            cell = "<td>%.3f &plusmn; %.3f</td></tr>" % (q["fraction"], q["fraction_sd"])
            check(cell in head, f"index.html: the answer's table lacks the {q['kind']} of fraction {q['fraction']}")
    for attr in ("src=\"http", "href=\"http", "url(http", "@import"):
        check(attr not in page, f"index.html reaches out: {attr}")

    if failures:
        sys.stderr.write("\n".join(failures) + "\n")
        sys.exit(1)


if __name__ == "__main__":
    main()
