#!/usr/bin/env python3
"""Calibration of the peak error bars (--errors, --classic): noise draws of
the two-species example, each analysed by the built program, and the
predicted sd of every peak's area, fraction and centroid compared with the
spread of those values from draw to draw.

The curves are those of scripts/make_examples.py (the same species, noise
level and lag grid as examples/two-species), with a different noise seed for
every draw. Each draw runs `korvel --batch --errors --classic` on the
example's datkorve in a scratch directory and reads the peak rows of
TWO.DAT.ERR (the reported distribution) and TWO.DAT.CLS (the classic
solution). Only draws that resolve the two species into two peaks enter the
comparison.

With n draws the measured sd itself is uncertain by about 1/sqrt(2(n-1))
(16 % for 20 draws); a ratio predicted/measured within that of 1 is a match.

Usage: bench/calibrate_errors.py [BUILD] [DRAWS]   (BUILD default: build)
"""
import importlib.util
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
SPECIES = [(0.3, 3.0e4), (0.2, 3.0e5)]  # amplitude, tau_D (ns): examples/two-species
REL_NOISE = 0.003
FIRST_SEED = 1000


def load_examples():
    found = importlib.util.spec_from_file_location("make_examples", os.path.join(ROOT, "scripts", "make_examples.py"))
    mod = importlib.util.module_from_spec(found)
    found.loader.exec_module(mod)
    return mod


def peak_rows(path):
    """The peak rows of an .ERR/.CLS file: (lo, hi, [centroid, sd, psd, area, sd, psd, fraction, sd, psd])."""
    with open(path) as f:
        lines = f.read().splitlines()
    at = next(i for i, l in enumerate(lines) if l.startswith("peaks "))
    n = int(lines[at].split()[1])
    rows = []
    for l in lines[at + 1:at + 1 + n]:
        v = l.split("\t")
        rows.append((float(v[1]), float(v[2]), [float(x) for x in v[3:12]]))
    return rows


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    draws = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    korvel = os.path.join(ROOT, build, "korvel")
    ex = load_examples()
    example = os.path.join(ROOT, "examples", "two-species")
    results = {"ERR": [], "CLS": []}
    scratch = tempfile.mkdtemp(prefix="korvel-calibration-")
    try:
        for k in range(draws):
            d = os.path.join(scratch, "draw%02d" % k)
            os.makedirs(d)
            shutil.copy(os.path.join(example, "datkorve"), d)
            with open(os.path.join(d, "TWO.DAT"), "w") as f:
                for t, g, sd in ex.curve(SPECIES, REL_NOISE, FIRST_SEED + k):
                    f.write("%.6g %.6e %.3e\n" % (t, g, sd))
            subprocess.run([korvel, "--batch", "--errors", "--classic"], cwd=d, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
            for kind in results:
                results[kind].append(peak_rows(os.path.join(d, "TWO.DAT." + kind)))
    finally:
        shutil.rmtree(scratch)

    names = ["centroid (log10 tau)", "area", "fraction"]
    print("draws: %d, two-species example (tau 3e4 and 3e5 ns, amplitudes 0.3 and 0.2)" % draws)
    for kind, label in (("ERR", "reported distribution (--errors)"), ("CLS", "classic solution (--classic)")):
        two = [r for r in results[kind] if len(r) == 2]
        print("\n%s: two peaks in %d of %d draws" % (label, len(two), draws))
        if len(two) < 3:
            continue
        print("%-6s %-22s %10s %12s %12s %8s %12s %8s" %
              ("peak", "quantity", "mean", "spread sd", "scatter sd", "ratio", "posterior sd", "ratio"))
        for p in range(2):
            for q, name in enumerate(names):
                values = [r[p][2][3 * q] for r in two]
                spread = statistics.stdev(values)
                sd = statistics.mean(r[p][2][3 * q + 1] for r in two)
                psd = statistics.mean(r[p][2][3 * q + 2] for r in two)
                print("%-6d %-22s %10.5g %12.4g %12.4g %8.2f %12.4g %8.2f" %
                      (p + 1, name, statistics.mean(values), spread, sd, sd / spread, psd, psd / spread))
    print("\nratio = mean predicted sd / draw-to-draw sd; uncertain by about %.0f %% with %d draws"
          % (100 / math.sqrt(2 * (draws - 1)), draws))


if __name__ == "__main__":
    main()
