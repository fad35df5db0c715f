"""korvel.analyse on the examples and the bench case gives the numbers of
korvel --batch --errors --classic --report in a run directory: the
distribution, model and residuals of the result file, the posterior sd of the
.ERR file and the classic solution of the .CLS file, as the files print them,
and the answer of the report's summary.json (chi-square, TEST, every peak,
the species count) to its nine digits."""
import json
import os
import shutil
import unittest

import numpy as np

import korvel
from run_dirs import CASES, analyse_keywords, curves, read_datkorve, run_program, text


def result_tables(text):
    """The result file after its "$" marker: (tau, amp), (time, expt, calc), (time, res) as text."""
    lines = [line for line in text.split("$", 1)[1].split("\n") if line]
    ma = int(lines[0])
    grid = [tuple(line.split("\t")) for line in lines[1:1 + ma]]
    rest = lines[1 + ma:]
    heads = [k for k, line in enumerate(rest) if not line[0].isdigit() and line[0] != "-"]
    fit = [tuple(line.split("\t")) for line in rest[heads[0] + 1:heads[1]]]
    res = [tuple(line.split("\t")) for line in rest[heads[1] + 1:]]
    return grid, fit, res


def stats_table(text):
    """A .ERR / .CLS file's grid rows: (tau, amp, sd) as text."""
    lines = text.split("$", 1)[1].split("\n")
    ma = int(lines[1])
    return [tuple(line.split("\t")) for line in lines[2:2 + ma]]


class SameNumbers(unittest.TestCase):
    def check_case(self, name):
        case_dir = CASES[name]
        p = read_datkorve(os.path.join(case_dir, "datkorve"))
        work, status, err = run_program(case_dir, "--errors", "--classic", "--report")
        self.addCleanup(shutil.rmtree, work)
        self.assertEqual(status, 1, err)
        ts, gs, sds = curves(case_dir, p)
        one = len(ts) == 1
        r = korvel.analyse(ts[0] if one else ts, gs[0] if one else gs, sds[0] if one else sds,
                           errors=True, classic=True, **analyse_keywords(p))
        datafile = os.path.join(work, p["datafile"])
        grid, fit, res = result_tables(text(datafile + ".RES"))
        f = lambda x: "%f" % x
        self.assertEqual([(("%G" % t), f(a)) for t, a in zip(r.tau, r.amp)], grid)
        self.assertEqual([("%G" % t, f(e), f(c)) for t, e, c in zip(r.time, r.g, r.model)], fit)
        self.assertEqual([("%G" % t, f(x)) for t, x in zip(r.time, r.residuals)], res)
        err_rows = stats_table(text(datafile + ".ERR"))
        self.assertEqual([("%G" % t, f(a), f(s)) for t, a, s in zip(r.tau, r.amp, r.errors["sd"])], err_rows)
        cls_rows = stats_table(text(datafile + ".CLS"))
        self.assertEqual([("%G" % t, f(a), f(s)) for t, a, s in zip(r.tau, r.classic["amp"], r.classic["sd"])],
                         cls_rows)
        count = text(datafile + ".SPC").split("\n")[0].split("\t")
        self.assertEqual(int(count[1]), r.species["count"])
        with open(datafile + ".report/summary.json") as f:
            summary = json.load(f)
        g9 = lambda x: None if x is None else "%.9g" % x
        self.assertEqual(g9(summary["chi2_per_point"]), g9(r.record["stored_chisq"][r.best_cycle - 1]))
        self.assertEqual(summary["reported_stored_cycle"], r.best_cycle)
        self.assertEqual(g9(summary["test"]), g9(r.errors["test"]))
        unit = summary["time_unit"]
        mine = [("reported", k) for k in r.errors["peaks"]] + [("classic", k) for k in r.classic["peaks"]]
        self.assertEqual(len(summary["peaks"]), len(mine))
        for theirs, (source, peak) in zip(summary["peaks"], mine):
            self.assertEqual(theirs["source"], source)
            self.assertEqual(theirs["kind"], peak["kind"])
            self.assertEqual(g9(theirs["centroid_" + unit]), g9(10 ** peak["centroid"]))
            # The peak's own span, as the program's report gives it, inside its region.
            self.assertEqual(g9(theirs["span_low_" + unit]), g9(peak["span_lo"]))
            self.assertEqual(g9(theirs["span_high_" + unit]), g9(peak["span_hi"]))
            self.assertTrue(peak["tau_lo"] * (1 - 1e-6) <= peak["span_lo"] <= peak["span_hi"]
                            <= peak["tau_hi"] * (1 + 1e-6))
            for key, mine_key in (("area", "area"), ("fraction", "fraction"), ("area_sd", "area_sd"),
                                  ("fraction_sd", "fraction_sd"), ("centroid_sd_log10", "centroid_sd")):
                self.assertEqual(g9(theirs[key]), g9(peak[mine_key]), key)
        self.assertEqual(summary["species_count"]["supported"], r.species["count"])
        self.assertEqual(g9(summary["species_count"]["probability"]), g9(r.species["probability"]))
        # The arrays are numpy arrays of the engine's floats.
        self.assertEqual(r.amp.dtype, np.float32)
        self.assertEqual(r.amp.shape, (p["ma"],))

    def test_one_species(self):
        self.check_case("one-species")

    def test_two_species(self):
        self.check_case("two-species")

    def test_bench_three_sets(self):
        self.check_case("bench")


if __name__ == "__main__":
    unittest.main()
