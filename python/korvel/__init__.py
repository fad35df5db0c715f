"""Korvel in Python: the maximum-entropy analysis of FCS curves on numpy arrays.

    import korvel
    r = korvel.analyse(t, g, sd, taumin=1e3, taumax=1e8)
    r.tau, r.amp          # the grid and the reported distribution
    r.peaks               # the peak table (a pandas DataFrame when pandas is there)

The engine is the one the program korvel runs; docs/python.md gives every
signature.
"""
import math

import numpy as np

from . import _korvel

__all__ = ["analyse", "read", "load", "Result"]

# The defaults of a run directory that korvel-import writes.
GRID_PER_DECADE = 20.0
MAX_GRID_POINTS = 153


def default_ma(taumin, taumax):
    """Grid points for taumin..taumax: about 20 per decade, 2 to 153."""
    if not (taumin > 0 and taumax > 0):
        return 60
    decades = abs(math.log10(taumax / taumin))
    return min(max(int(round(GRID_PER_DECADE * decades)) + 1, 2), MAX_GRID_POINTS)


def _sets(t, g, sd):
    """One curve (arrays) or several (lists of arrays), as lists of float32 arrays."""
    # Several sets: a list (or tuple) of curves; a plain list of numbers is one curve.
    sets = lambda x: isinstance(x, (list, tuple)) and len(x) > 0 and np.ndim(x[0]) >= 1
    ts = list(t) if sets(t) else [t]
    gs = list(g) if sets(g) else [g]
    if sd is None:
        sds = [None] * len(ts)
    else:
        sds = list(sd) if sets(sd) else [sd]
    if not (len(gs) == len(ts) and len(sds) == len(ts)):
        raise ValueError("expected as many G and SD sets as lag sets, found %d lag, %d G, %d SD"
                         % (len(ts), len(gs), len(sds)))
    f32 = lambda a: np.ascontiguousarray(np.asarray(a, dtype=np.float64).astype(np.float32))
    ts = [f32(a) for a in ts]
    gs = [f32(a) for a in gs]
    sds = [np.ones_like(a) if s is None else f32(s) for a, s in zip(ts, sds)]
    for k, arrays in enumerate(zip(ts, gs, sds)):
        if any(a.ndim != 1 for a in arrays):
            raise ValueError("set %d: expected one-dimensional arrays" % (k + 1))
    return ts, gs, sds


def analyse(t, g, sd=None, *, taumin, taumax, ma=None, kstr=0.2, triplet=None, classic=True, errors=True,
            classic_single=False, scale=False, amptot=None, itmax=200, ncycle=5, fitstart=1, offset=0.0,
            spacing="log", noise=None, noise_sd=None, sflag=1, drf=1, cpar=0.1, stype=1, chi_up=1.0,
            messages=None, datafile="", result_file="", threads=1):
    """The analysis of one curve (t, g, sd arrays) or several (lists of them).

    Returns a Result. Wrong input raises ValueError with the program's words;
    Ctrl-C stops the analysis (KeyboardInterrupt).
    """
    ts, gs, sds = _sets(t, g, sd)
    if noise is None:
        noise = 0 if noise_sd is not None else (2 if sd is not None else 1)
    if spacing not in ("log", "linear", 0, 1):
        raise ValueError("spacing: expected 'log' or 'linear', found %r" % (spacing,))
    spacing = 0 if spacing in ("log", 0) else 1
    if ma is None:
        ma = default_ma(taumin, taumax)
    trip, tautrip = (0.0, 0.0) if triplet is None else (float(triplet[0]), float(triplet[1]))
    if amptot is None:
        firsts = [float(a[0]) for a in gs if a.size > 0]
        amptot = sum(firsts) / len(firsts) if firsts else 0.0
    fits = list(fitstart) if isinstance(fitstart, (list, tuple, np.ndarray)) else [fitstart] * len(ts)
    record = _korvel.analyse(
        ts, gs, sds, ma=int(ma), taumin=float(taumin), taumax=float(taumax), spacing=spacing, kstr=float(kstr),
        trip=trip, tautrip=tautrip, amptot=float(amptot), itmax=int(itmax), ncycle=int(ncycle),
        fitstart=[int(f) for f in fits], offset=float(offset), sflag=int(sflag), drf=int(drf), cpar=float(cpar),
        stype=int(stype), noise=int(noise), noise_sd=float(noise_sd or 0.0), chi_up=float(chi_up),
        errors=bool(errors), classic=bool(classic or classic_single), classic_single=bool(classic_single),
        scale=bool(scale), messages=messages, datafile=str(datafile), result_name=str(result_file),
        threads=int(threads))
    return Result(record)


def read(path, *, format=None, delimiter=None, decimal=None, skip=None, columns=None, time_unit=None,
         baseline=None, sd_kind="sd"):
    """The curves of any file korvel-import reads (the format from its content;
    photon files are correlated as korvel-import correlates them).

    Returns a dict: path, format, instrument, encoding, unit ("s": every lag
    in seconds), notes (what the reader skipped or trimmed, and why), curves
    (a list of dicts: name, label, type, channels, repetition, x, y, group,
    t, g, sd (None when the file has none), sd_from, first_usable). The
    keywords are korvel-import's options of the same names. What the reader
    refuses raises ValueError with its message.
    """
    return _korvel.read(str(path), format=format or "", delimiter=delimiter or "", decimal=decimal or "",
                        skip=-1 if skip is None else int(skip), columns=columns or "", time_unit=time_unit or "",
                        baseline=-1 if baseline is None else int(baseline), sd_kind=sd_kind)


def load(run_dir="."):
    """A finished run directory (datkorve, the result file, and .ERR, .CLS,
    .SPC when there) as a Result, with the values the files print; or its
    report folder (<datafile>.report, from --report), read with the run
    directory it lies in. The report's summary.json, when there, is the
    result's `summary`."""
    import json
    import os
    path = os.fspath(run_dir)
    report = None
    if os.path.isfile(os.path.join(path, "summary.json")) and not os.path.isfile(os.path.join(path, "datkorve")):
        report, path = path, os.path.dirname(os.path.abspath(path))
    result = Result(_korvel.load(path))
    if report is None:
        report = os.path.join(path, result.record["datafile"] + ".report")
    summary = os.path.join(report, "summary.json")
    if os.path.isfile(summary):
        with open(summary, encoding="utf-8") as f:
            result.summary = json.load(f)
    return result


def _table(rows):
    try:
        import pandas
    except ImportError:
        return rows
    return pandas.DataFrame(rows)


class Result:
    """What one analysis found. Arrays are numpy arrays; per-point arrays hold
    every set end to end (`set` gives a point's set, 1..jx)."""

    def __init__(self, record):
        self.record = record
        self.tau = record["tau"]              # the grid
        self.amp = record.get("amp")          # the reported distribution (best stored cycle)
        self.init = record["init"]            # flat start, the entropy's default model
        self.best_cycle = record["best_cycle"]
        self.time = record["time"]
        self.g = record["g"]
        self.sigma = record["sigma"]
        self.set = record["set"]
        self.fitted = None if record.get("fitted") is None else record["fitted"].astype(bool)
        self.model = record.get("model")
        self.residuals = record.get("residuals")
        self.stored_amp = record.get("stored_amp")
        self.errors = record.get("errors")    # --errors: statistics of the reported distribution
        self.classic = record.get("classic")  # --classic: the classic solution
        self.species = record.get("species")  # the species count (with classic)
        self.summary = None                   # korvel.load: the report's summary.json, when there

    @property
    def cycles(self):
        """One row per cycle run (per stored cycle for a loaded run)."""
        return _table(self.record["cycles"])

    @property
    def peaks(self):
        """The peaks of the reported distribution (with error bars when errors ran)."""
        return _table(self.errors["peaks"]) if self.errors else _table([])

    @property
    def classic_peaks(self):
        return _table(self.classic["peaks"]) if self.classic else _table([])

    def answer(self):
        """The main numbers as a dict."""
        out = {"grid_points": int(self.tau.size), "best_cycle": self.best_cycle,
               "chisq": float(self.record["stored_chisq"][self.best_cycle - 1]) if self.best_cycle else None}
        if self.errors and "test" in self.errors:
            out["test"] = self.errors["test"]
        if self.errors:
            out["peaks"] = len([p for p in self.errors["peaks"] if p.get("kind", "species") != "edge"])
        if self.classic:
            out["classic_alpha"] = self.classic["alpha"]
        if self.species:
            out["species"] = self.species["count"]
            out["species_probability"] = self.species["probability"]
        return out

    def __repr__(self):
        return "korvel.Result(%s)" % ", ".join("%s=%r" % kv for kv in self.answer().items())

    def plot(self, fig=None):
        """The fit, the residuals and the distribution (matplotlib)."""
        import matplotlib.pyplot as plt
        if fig is None:
            fig = plt.figure(figsize=(7, 7))
        ax1, ax2, ax3 = fig.subplots(3, 1, gridspec_kw={"height_ratios": [3, 1, 2]})
        for s in np.unique(self.set):
            k = self.set == s
            ax1.semilogx(self.time[k], self.g[k], ".", ms=3, label="set %d" % s)
            if self.model is not None:
                ax1.semilogx(self.time[k], self.model[k], "-")
                ax2.semilogx(self.time[k], self.residuals[k], ".", ms=3)
        ax1.set_ylabel("G")
        ax2.set_ylabel("residual / sigma")
        ax2.axhline(0, color="grey", lw=0.5)
        if self.amp is not None:
            ax3.semilogx(self.tau, self.amp, "-", label="MEM")
        if self.classic:
            ax3.semilogx(self.tau, self.classic["amp"], "--", label="classic")
        ax3.set_xlabel("tau")
        ax3.set_ylabel("amplitude")
        ax3.legend()
        return fig
