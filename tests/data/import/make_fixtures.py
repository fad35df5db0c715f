#!/usr/bin/env python3
"""Writes the small fixture files of the korvel-import tests (synthetic
curves, made here; no instrument's or anyone's data). Run it in this folder;
the files it writes are committed, so the tests do not need Python."""

import math

# A multiple-tau lag grid in s: 16 lags at 0.2 us, then 8 per doubling.
def lags(n):
    t, step, out = 0.0, 2e-7, []
    while len(out) < n:
        t += step
        out.append(t)
        if len(out) >= 16 and (len(out) - 16) % 8 == 0:
            step *= 2
    return out

# 3-D diffusion, tau_D = 50 us, S = 5, amplitude 0.1, with a fixed
# pseudo-random ripple so the SD estimate has scatter to work with.
def g(t, k):
    x = t / 5e-5
    return 0.1 / ((1 + x) * math.sqrt(1 + x / 25)) + 0.002 * math.sin(2.7 * k + 0.3 * k * k)

def write(name, text, mode="w", encoding="ascii", newline="\n"):
    with open(name, mode, encoding=encoding, newline=newline) as f:
        f.write(text)

N = 96
T = lags(N)

def rows(fmt, n=N, baseline=0.0, sd=None):
    out = []
    for k in range(n):
        vals = (T[k], g(T[k], k) + baseline) if sd is None else (T[k], g(T[k], k) + baseline, sd)
        out.append(fmt % vals)
    return out

# --- generic CSV/TSV -------------------------------------------------------
good = rows("%.6e\t%.6e\t%.3e", sd=0.002)
write("generic_good.tsv", "tau [s]\tG\tsd\n" + "\n".join(good) + "\n")
bad = list(good); bad[20] = "%.6e\tnan\t%.3e" % (T[20], 0.002)
write("generic_nan.tsv", "\n".join(bad) + "\n")
bad = list(good); bad[10], bad[11] = bad[11], bad[10]
write("generic_not_increasing.tsv", "\n".join(bad) + "\n")
bad = list(good); bad[0] = "%.6e\t%.6e\t%.3e" % (-T[0], 0.1, 0.002)
write("generic_negative_lag.tsv", "\n".join(bad) + "\n")
bad = list(good); bad[15] = "%.6e\t%.6e\t%.3e" % (T[15], g(T[15], 15), 0.0)
write("sd_zero.tsv", "\n".join(bad) + "\n")
bad = list(good); bad[25] = "%.6e\t%.6e\t%.3e" % (T[25], g(T[25], 25), -0.002)
write("sd_negative.tsv", "\n".join(bad) + "\n")
write("sd_too_large.tsv", "\n".join(rows("%.6e\t%.6e\t%.3e", sd=5.0)) + "\n")
write("grid_short.tsv", "\n".join(good[:90]) + "\n")
# Numbers the analysis cannot hold in its 32-bit floats: an SD whose weight
# 1/SD^2 overflows, a G beyond the float range, a nonsense last lag (as a
# correlator's raw table can end) that overflows once written in ns.
write("sd_too_small_for_float.tsv", "\n".join(rows("%.6e\t%.6e\t%.3e", sd=1e-25)) + "\n")
bad = list(good); bad[40] = "%.6e\t%.6e\t%.3e" % (T[40], 1e39, 0.002)
write("g_beyond_float.tsv", "\n".join(bad) + "\n")
bad = list(good); bad[-1] = "%.6e\t%.6e\t%.3e" % (6.384481e+31, 0.0, 0.002)
write("lag_beyond_float.tsv", "\n".join(bad) + "\n")
write("unit_off_by_1000.csv", "Time (ms),G\n" + "\n".join(rows("%.6e,%.6e")) + "\n")
two = rows("%.6e\t%.6e")
write("line_ends_cr.tsv", "\r".join(two) + "\r", newline="")
write("line_ends_mixed.tsv", "".join(r + ("\r\n" if k % 3 == 0 else "\r" if k % 3 == 1 else "\n")
                                      for k, r in enumerate(two)), newline="")
write("no_final_newline.tsv", "\n".join(two), newline="")
write("trailing_tabs.tsv", "".join(r + "\t \r\n" for r in two), newline="")
write("utf8_bom.csv", "\ufefflag time (s);G(tau)\n" + "\n".join(r.replace("\t", ";") for r in two) + "\n",
      encoding="utf-8")
write("utf16le_bom.csv", "\ufefflag/s,G\r\n" + "\r\n".join(r.replace("\t", ",") for r in two) + "\r\n",
      encoding="utf-16-le", newline="")
write("utf16le_no_bom.csv", "lag/s,G\r\n" + "\r\n".join(r.replace("\t", ",") for r in two) + "\r\n",
      encoding="utf-16-le", newline="")
write("empty.txt", "")

# --- ALV .ASC --------------------------------------------------------------
def alv(mode, table, extra=""):
    head = ("ALV-7004/USB\r\nDate :\t\"16.07.2015\"\r\nTime :\t\"1:32:01 PM\"\r\nSamplename : \t\"d\xe9mo\"\r\n"
            "Temperature [K] :\t     298.16000\r\nAngle [\xb0]       :\t      90.00000\r\n"
            "SampMemo(0) : \t\"5 \xb5l\"\r\nMode            :\t\"%s\"\r\n\r\n" % mode)
    return head + "\"Correlation\"\r\n" + table + "\r\n" + extra

def alv_rows(cols, n=N, fmt="%.5E"):
    out = []
    for k in range(n):
        vals = [g(T[k], k) if c == "g" else 0.0 for c in cols]
        out.append("  " + (fmt % (T[k] * 1e3)) + "".join("\t " + (fmt % v) for v in vals))
    return out

r = alv_rows("g0")
write("alv_zero_slot.ASC", alv("A-CH0 ", "\r\n".join(r) + "\r\n", "\"Count Rate\"\r\n       0.11719\t     141.83165\r\n"),
      encoding="latin-1", newline="")
write("alv_header_only.ASC", alv("A-CH0", "").split("\"Correlation\"")[0], encoding="latin-1", newline="")
write("alv_correlation_no_rows.ASC", alv("A-CH0", ""), encoding="latin-1", newline="")
bad = list(r); bad[-1] = "  " + ("%.5E" % (T[-1] * 1e3)) + "\t 1.00000E-003"
write("alv_truncated_row.ASC", alv("A-CH0", "\r\n".join(bad) + "\r\n"), encoding="latin-1", newline="")
write("alv_decimal_comma.ASC", alv("A-CH0", "\r\n".join(x.replace(".", ",") for x in r) + "\r\n"),
      encoding="latin-1", newline="")
write("alv_unknown_mode.ASC", alv("X-CH9 STRANGE", "\r\n".join(r) + "\r\n"), encoding="latin-1", newline="")
write("alv_mode_too_many.ASC", alv("A-CH0+1  C-CH0/1+1/0", "\r\n".join(r) + "\r\n"), encoding="latin-1", newline="")
write("alv_all_zero.ASC", alv("A-CH0+1", "\r\n".join(alv_rows("00")) + "\r\n"), encoding="latin-1", newline="")

# --- Correlator.com .SIN ---------------------------------------------------
def sin(mode, table):
    return "FLXA\r\nVersion= 1d\r\n\r\n[Parameters]\r\nDuration= 60.000000\r\nMode= %s\r\n\r\n" \
           "[CorrelationFunction]\r\n%s\r\n[IntensityHistory]\r\nTraceNumber= 1\r\n0.0\t1000.0\t1000.0\r\n" % (mode, table)

def sin_rows(ncurves, n=N):
    return ["%.6e" % T[k] + "".join("\t%.6e" % (1.0 + g(T[k], k + c)) for c in range(ncurves)) for k in range(n)]

r = sin_rows(1)
bad = list(r); bad[12] = "%.6e\t--" % T[12]
write("sin_dashdash.SIN", sin("Single Auto", "\r\n".join(bad)), newline="")
write("sin_odd_pairs.SIN", sin("2\t3\t3\t", "\r\n".join(r)), newline="")
write("sin_mode_too_many.SIN", sin("Quad", "\r\n".join(sin_rows(2))), newline="")
quirks = ["%.6e\t0.000000e+00" % T[k] for k in range(4)] + ["%.6e\t%.6e" % (T[4], 6.4), "%.6e\t%.6e" % (T[5], 5.1)] + \
         r[6:-3] + ["%.6e\t1.000000e+00" % T[-3]] + ["%.6e\t0.000000e+00" % T[k] for k in (N - 2, N - 1)]
write("sin_quirks.SIN", sin("Single Auto", "\r\n".join(quirks)), newline="")

# --- Zeiss ConfoCor3 .fcs --------------------------------------------------
def fcs_entry(k, channel, nrows, size=None, header=None, rep=0, rows_list=None):
    size = nrows if size is None else size
    header = nrows if header is None else header
    rl = rows_list if rows_list is not None else ["\t\t\t%.8f \t%.8f \t" % (T[j], 1.0 + g(T[j], j)) for j in range(nrows)]
    return ("\tBEGIN FcsEntry%d 10000\r\n\t\tBEGIN FcsDataSet 30002\r\n\t\t\tAcquisitionTime = 15:47:51 4/3/2014\r\n"
            "\t\t\tPosition = 0\r\n\t\t\tKinetics = 0\r\n\t\t\tRepetition = %d\r\n\t\t\tChannel = %s\r\n"
            "\t\t\tCountRateArraySize = 2\r\n\t\t\tCountRateArray = 2 2\r\n\t\t\t0.1 \t33000.0 \t\r\n\t\t\t0.2 \t33100.0 \t\r\n"
            "\t\t\tCorrelationArraySize = %d\r\n\t\t\tCorrelationArray = %d 2\r\n%s"
            "\t\t\tPhotonCountHistogramArraySize = 0\r\n\t\t\tPhotonCountHistogramArray = 0 2\r\n"
            "\t\tEND\r\n\tEND\r\n") % (k, rep, channel, size, header, "".join(x + "\r\n" for x in rl))

def fcs(entries):
    return ("Carl Zeiss ConfoCor3 - measurement data file - version 3.0 ANSI\r\nBEGIN FcsData 30000\r\n"
            "\tName = demo\r\n\tComment = \r\n\tAverageFlags = Repeat\r\n" + "".join(entries) + "END\r\n")

write("confocor3_empty_array.fcs", fcs([fcs_entry(1, "Auto-correlation detector 1", 0)]), encoding="cp1252", newline="")
write("confocor3_short_array.fcs", fcs([fcs_entry(1, "Auto-correlation detector 1", 5, size=6, header=6)]),
      encoding="cp1252", newline="")
write("confocor3_size_disagree.fcs", fcs([fcs_entry(1, "Auto-correlation detector 1", 5, size=5, header=4)]),
      encoding="cp1252", newline="")
write("confocor3_unknown_channel.fcs", fcs([fcs_entry(1, "Autocorrelation of detector 1", N)]), encoding="cp1252",
      newline="")
write("confocor3_ids.fcs", fcs([fcs_entry(1, "Cross-correlation detector Beta versus detector Alpha", N),
                                fcs_entry(2, "Auto-correlation detector Meta1", N),
                                fcs_entry(3, "Auto-correlation detector Alpha", N),
                                fcs_entry(4, "Auto-correlation detector Alpha", 0, rep=-1)]),
      encoding="cp1252", newline="")
lag0 = ["\t\t\t0.00000000 \t1.50000000 \t"] + ["\t\t\t%.8f \t%.8f \t" % (T[j], 1.0 + g(T[j], j)) for j in range(N)]
write("confocor3_lag0.fcs", fcs([fcs_entry(1, "Auto-correlation detector 1", N + 1, rows_list=lag0)]),
      encoding="cp1252", newline="")

# --- PicoQuant .cor --------------------------------------------------------
def cor(table):
    return ("TTTR Correlator Export\r\nPicoHarp Software version 3.0.0.3 format version 3.0\r\nMode: T2\r\n"
            "Tau resolution [s]: 0.00000002500000\r\n\r\n taustep       tau/s        G(A,A)    G(B,B)    G(A,B)\r\n"
            + table)

def cor_rows():
    return ["%8d    %.10f    %.4f    %.4f    %.4f" % (round(T[k] / 2.5e-8), T[k], g(T[k], k), g(T[k], k + 1),
                                                        g(T[k], k + 2)) for k in range(N)]

r = cor_rows()
bad = list(r); bad[7] = bad[7].replace(bad[7].split()[3], "1.2.3", 1)
write("cor_1.2.3.cor", cor("\r\n".join(bad) + "\r\n"), newline="")
bad = list(r); bad[9] = bad[8]
write("cor_duplicate_lag.cor", cor("\r\n".join(bad) + "\r\n"), newline="")

# --- PyCorrFit .csv --------------------------------------------------------
def pcf(rows_, weights=True):
    head = ("# This file was created using PyCorrFit version 0.9.1.\r\n#\r\n# filename/title\tdemo r001-AC\r\n"
            "# Type AC/CC\tAutocorrelation\r\n# Normalization\tNone\r\n#\r\n"
            "# Lag time [s]\tExperimental correlation\tFitted correlation\tResiduals" +
            (" \t Weights [spline5] " if weights else "") + "\r\n")
    return head + "".join(x + "\r\n" for x in rows_) + "#\r\n#\r\n# BEGIN TRACE\r\n#\r\n# Time [s]\tIntensity trace [kHz] \r\n0.1\t33.0\r\n"

r = ["%.10e\t%.10e\t%.10e\t%.10e\t%.10e" % (T[k], g(T[k], k), g(T[k], k), 0.0, 0.002) for k in range(N)]
bad = list(r); bad[30] = "%.10e\tinf\t0\t0\t0.002" % T[30]
write("pycorrfit_inf.csv", pcf(bad), newline="")

# --- SymPhoTime .dat (made here from the layout its export is known to have) --
def spt(ncurves):
    names = "".join("point_%d.ptu\t \t \t" % (c + 1) for c in range(ncurves))
    head = "".join("Correlation time[ms]\tG(t)[]\t\xb1Err []\t" for c in range(ncurves))
    body = ["".join("%s\t%s\t%s\t" % (repr(T[k] * 1e3), repr(g(T[k], k + 5 * c)), "%.6E" % 0.002) for c in range(ncurves))
            for k in range(N)]
    return names + "\r\n" + head + "\r\n" + "\r\n".join(body) + "\r\n"

write("symphotime_three.dat", spt(3), encoding="cp1252", newline="")
