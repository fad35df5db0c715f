// _korvel: the analysis in process for Python (the package korvel wraps it).
// One call: the curves as float32 arrays and the settings as keywords in,
// a dict of numpy arrays and plain values out. The GIL is released while the
// engine runs; it is taken back to look for a signal (Ctrl-C) between steps,
// and to hand a message to a Python callback.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/analyse_curves.h"
#include "numeric/numeric_fatal.h"
#include "platform/console.h"
#include "python/load_run.h"
#include "python/read_file.h"
#include "run/peak_report.h"

namespace py = pybind11;

namespace {

// One analysis at a time in the process: the plots the cycles call keep
// their state (graphics on or off, the cycle shown) in globals of their own.
// Calls from several Python threads take turns, each with the GIL released.
std::mutex engine;

using farray = py::array_t<float, py::array::c_style | py::array::forcecast>;

// What the callbacks share with the call while the GIL is released.
struct call_state {
  // The object is called only after to_python has retaken the GIL, since touching a Python
  // reference without it is undefined. The flags below are plain C++ and can be read while the GIL
  // is released.
  py::object messages;      // None, or a callable taking one str
  bool interrupted = false;  // a signal's handler raised (KeyboardInterrupt)
  bool failed = false;      // the message callback raised (its error is set again)
  std::chrono::steady_clock::time_point next_check{};  // the next look for a signal
};

// Signals are looked for at most every 5 ms: taking the GIL before each of
// hundreds of steps would cost a call more than the rest of its overhead,
// and 5 ms is well below what a Ctrl-C is felt to wait.
constexpr std::chrono::milliseconds signal_interval{5};

// The console sink for a callable `messages`. The engine runs without the GIL, so it is taken here
// for the length of one call. A Python exception must not unwind through the engine: it is caught,
// put back as Python's pending error and flagged, and analyse raises it once the engine has
// returned. After a failure later texts are dropped before the GIL is taken, so the callback is
// not run with an error pending.
void to_python(void* data, const char* text, std::size_t n) {
  auto* st = static_cast<call_state*>(data);
  if (st->failed) return;
  py::gil_scoped_acquire gil;
  try {
    st->messages(py::str(text, n));
  } catch (py::error_already_set& e) {
    st->failed = true;
    e.restore();
  }
}

// The engine's stop query. A failed callback stops the run at once, without waiting for the
// interval. Otherwise the clock is read first, and the GIL is taken only when next_check has
// passed: after a look at 100 ms, calls before 105 ms return false straight away.
bool stop_requested(void* data) {
  auto* st = static_cast<call_state*>(data);
  if (st->failed) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now < st->next_check) return false;
  st->next_check = now + signal_interval;
  py::gil_scoped_acquire gil;
  // A nonzero result means a Python signal handler raised, and its exception stays pending for
  // analyse to throw. Python runs signal handlers only in its main thread, so a call made from
  // another thread finds nothing here.
  if (PyErr_CheckSignals() != 0) {
    st->interrupted = true;
    return true;
  }
  return false;
}

// Throwing unwinds out of analyse_curves, so the sink, the mutex and the GIL are restored by their
// destructors. pybind11 then turns the exception into a Python RuntimeError.
void throw_numeric(const char* message) { throw std::runtime_error(std::string("numeric dead end: ") + message); }

// The sink and the refusals of one call, put back on every way out.
struct sink_scope {
  // The sink holds a pointer to a call_state on analyse's stack, so it must be taken out before
  // that frame ends, also when the engine throws.
  sink_scope(console_sink s, void* d) { console_set_sink(s, d); }
  ~sink_scope() { console_set_sink(nullptr, nullptr); }
};

// Copies the inclusive range v[lo..hi] into a new 0-based array: with lo = 1 and hi = 3, v[1]
// lands at index 0 and the size is 3. hi below lo gives an empty array. The unchecked accessor
// does no bounds test, so v must really cover lo..hi.
template <class V>
py::array_t<double> doubles(const V& v, int lo, int hi) {
  py::array_t<double> a(std::max(0, hi - lo + 1));
  auto w = a.mutable_unchecked<1>();
  for (int i = lo; i <= hi; ++i) w(i - lo) = static_cast<double>(v[i]);
  return a;
}

// As doubles, but elements of a wider type are narrowed to float32.
template <class V>
py::array_t<float> floats(const V& v, int lo, int hi) {
  py::array_t<float> a(std::max(0, hi - lo + 1));
  auto w = a.mutable_unchecked<1>();
  for (int i = lo; i <= hi; ++i) w(i - lo) = static_cast<float>(v[i]);
  return a;
}

py::list peaks_of(const maxent_stats& st, const fvec& tau) {
  py::list out;
  for (const peak_record& r : peak_records(st, tau)) {
    py::dict d;
    d["label"] = r.label;
    d["kind"] = r.kind;
    d["number"] = r.number;
    d["tau_lo"] = r.tau_lo;
    d["tau_hi"] = r.tau_hi;
    d["span_lo"] = r.span_lo;
    d["span_hi"] = r.span_hi;
    d["centroid"] = r.centroid;
    d["centroid_sd"] = r.centroid_sd;
    d["area"] = r.area;
    d["area_sd"] = r.area_sd;
    d["fraction"] = r.fraction;
    d["fraction_sd"] = r.fraction_sd;
    d["width"] = r.width;
    d["confidence"] = r.confidence;
    d["maxima"] = r.maxima;
    out.append(d);
  }
  return out;
}

py::dict stats_of(const maxent_stats& st, const fvec& tau, int ma) {
  py::dict d;
  d["alpha_found"] = st.alpha_found;
  d["alpha"] = st.alpha;
  d["good"] = st.good;
  d["test"] = st.test;
  d["chisq"] = st.chisq;
  d["entropy"] = st.entropy;
  // An sd with fewer than ma entries is handed over as an empty array rather than read past its
  // end, so the key is present in either case.
  d["sd"] = st.sd.size() >= ma ? doubles(st.sd, 1, ma) : py::array_t<double>(0);
  d["peaks"] = peaks_of(st, tau);
  return d;
}

py::dict species_of(const report_species& sp) {
  py::dict d;
  d["count"] = sp.count;
  d["probability"] = sp.probability;
  d["best"] = sp.best;
  py::list models;
  for (const report_model& m : sp.models) {
    py::dict md;
    md["key"] = m.key;
    md["chi2_per_point"] = m.chi2_per_point;
    md["ln_evidence"] = m.ln_evidence;
    md["probability"] = m.probability;
    py::dict params;
    // Each parameter becomes name -> (value, sd). The name is the key, so of two parameters with
    // the same name within one model the later would replace the earlier.
    for (const report_parameter& p : m.parameters) params[py::str(p.name)] = py::make_tuple(p.value, p.sd);
    md["parameters"] = params;
    models.append(md);
  }
  d["models"] = models;
  return d;
}

// Builds Python objects throughout, so the GIL must be held. Arrays are filled by copying, so the
// dict does not depend on r afterwards. Some keys are conditional: amp, model and residuals need a
// best cycle, and errors, classic and species need their flag in r.extra. Readers must test for
// them.
py::dict record_of(const core_result& r) {
  const settings& s = r.s;
  const int ma = s.ma, ntot = r.p.ntot, best = r.best;
  py::dict d;
  d["tau"] = floats(r.tau, 1, ma);
  d["init"] = r.init;
  d["best_cycle"] = best;
  d["stored"] = r.rec.stored;
  // The points of every set, end to end; set[k] is the point's set (1..jx).
  d["time"] = floats(r.p.time, 1, ntot);
  d["g"] = floats(r.p.expt, 1, ntot);
  d["sigma"] = floats(r.p.sigma, 1, ntot);
  py::array_t<int> set(ntot), fitted(ntot);
  auto sw = set.mutable_unchecked<1>();
  auto fw = fitted.mutable_unchecked<1>();
  // m counts the points of the sets before g, so point k of set g is element m + k in the 1-based
  // vectors and m + k - 1 in numpy. With npts 3 and 2, the first point of set 2 has m = 3 and k =
  // 1, giving index 3.
  for (int g = 1, m = 0; g <= s.jx; m += r.p.npts[g], ++g)
    for (int k = 1; k <= r.p.npts[g]; ++k) {
      sw(m + k - 1) = g;
      // fitstart is a position within the set and is compared with k, while sigma is indexed over
      // all sets. A point counts as fitted (1) from fitstart on, provided its sigma is above 0; a
      // sigma that is not a number gives 0.
      fw(m + k - 1) = k >= r.p.fitstart[g] && r.p.sigma[m + k] > 0.0f;
    }
  d["set"] = set;
  d["fitted"] = fitted;
  if (best > 0) {
    d["amp"] = floats(r.rec.cyc_amp[best], 1, ma);
    d["model"] = floats(r.rec.cyc_calc[best], 1, ntot);
    d["residuals"] = floats(r.rec.cyc_res[best], 1, ntot);
  }
  // Every stored cycle, and every cycle that ran.
  const int n = r.rec.stored;
  // One row per stored cycle, cycle c in row c - 1. With nothing stored the shape is (0, ma), so
  // the column count still holds.
  py::array_t<float> amps({n, ma});
  auto aw = amps.mutable_unchecked<2>();
  for (int c = 1; c <= n; ++c)
    for (int i = 1; i <= ma; ++i) aw(c - 1, i - 1) = r.rec.cyc_amp[c][i];
  d["stored_amp"] = amps;
  d["stored_chisq"] = floats(r.rec.cyc_chisq, 1, n);
  py::array_t<int> iterations(n);
  auto iw = iterations.mutable_unchecked<1>();
  for (int c = 1; c <= n; ++c) iw(c - 1) = r.rec.cyc_iter[c];
  d["stored_iterations"] = iterations;
  py::list cycles;
  // Taken from the list of all cycles, so its length can differ from the rows of stored_amp; each
  // entry's "stored" value links the two.
  for (const cycle_summary& c : r.rec.all)
    cycles.append(py::dict(py::arg("cycle") = c.cycle, py::arg("stored") = c.stored,
                           py::arg("iterations") = c.iterations, py::arg("chisq") = c.chisq, py::arg("sum") = c.sum,
                           py::arg("entropy") = c.ent));
  d["cycles"] = cycles;
  if (r.extra.errors) d["errors"] = stats_of(r.extra.reported, r.tau, ma);
  if (r.extra.classic) {
    // The same keys as "errors", with the classic amplitudes added, in double precision here while
    // the main amp is float32.
    py::dict c = stats_of(r.extra.classic_stats, r.tau, ma);
    c["amp"] = doubles(r.extra.classic_amp, 1, ma);
    d["classic"] = c;
  }
  if (r.extra.species) d["species"] = species_of(r.extra.species_count);
  return d;
}

// Checks shapes and counts, copies the arrays into the engine's 1-based matrices, runs the engine
// without the GIL, then turns errors or results into Python objects. farray has already converted
// each input to contiguous float32.
py::dict analyse(const std::vector<farray>& t, const std::vector<farray>& g, const std::vector<farray>& sd,
                 int ma, float taumin, float taumax, int spacing, float kstr, float trip, float tautrip,
                 float amptot, int itmax, int ncycle, std::vector<int> fitstart, float offset, int sflag, int drf,
                 float cpar, int stype, int noise, float noise_sd, float chi_up, bool errors, bool classic,
                 bool classic_single, bool scale, py::object messages, std::string datafile,
                 std::string result_name, int threads) {
  const std::size_t jx = t.size();
  if (g.size() != jx || sd.size() != jx) throw py::value_error("expected as many G and SD arrays as lag arrays");
  if (fitstart.size() != jx) throw py::value_error("expected one fitstart per set");
  // Tested before the casts to int16 below, which would wrap: 32768 would become -32768.
  if (jx > 32767 || ma > 32767 || itmax > 32767 || ncycle > 32767)
    throw py::value_error("counts are 16-bit: jx, ma, itmax and ncycle are at most 32767");
  core_request in;
  settings& s = in.s;
  s.jx = static_cast<std::int16_t>(jx);
  long np = 1;
  for (std::size_t i = 0; i < jx; ++i) {
    if (t[i].ndim() != 1 || g[i].ndim() != 1 || sd[i].ndim() != 1)
      throw py::value_error("set " + std::to_string(i + 1) + ": expected one-dimensional arrays");
    if (g[i].size() != t[i].size() || sd[i].size() != t[i].size())
      throw py::value_error("set " + std::to_string(i + 1) + ": expected as many G and SD values as lags, found " +
                            std::to_string(t[i].size()) + " lags, " + std::to_string(g[i].size()) + " G, " +
                            std::to_string(sd[i].size()) + " SD");
    if (t[i].size() == 0) throw py::value_error("set " + std::to_string(i + 1) + ": expected at least 1 point, found 0");
    // np ends as the longest set's length, the common column count of the three matrices.
    np = std::max<long>(np, static_cast<long>(t[i].size()));
  }
  if (np > 32767) throw py::value_error("expected at most 32767 points per set, found " + std::to_string(np));
  s.ma = static_cast<std::int16_t>(ma);
  s.np = static_cast<std::int16_t>(np);
  s.itmax = static_cast<std::int16_t>(itmax);
  s.ncycle = static_cast<std::int16_t>(ncycle);
  s.first = i16vec(1, s.jx);
  s.last = i16vec(1, s.jx);
  s.fitstart = i16vec(1, s.jx);
  s.fitstart_read = i16vec(1, s.jx);
  in.rtime = matrix(1, s.jx, 1, s.np);
  in.rvalue = matrix(1, s.jx, 1, s.np);
  in.rsd = matrix(1, s.jx, 1, s.np);
  for (int i = 1; i <= s.jx; ++i) {
    const std::size_t k = static_cast<std::size_t>(i - 1);
    const auto tv = t[k].unchecked<1>(), gv = g[k].unchecked<1>(), ev = sd[k].unchecked<1>();
    const int n = static_cast<int>(t[k].size());
    // Shorter sets are padded with zeros up to np; last[i] records where the real points end. With
    // sets of 3 and 5 points, np is 5, and set 1 has zeros in columns 4 and 5 and last = 3.
    for (int j = 1; j <= s.np; ++j) {
      in.rtime[i][j] = j <= n ? tv(j - 1) : 0.0f;
      in.rvalue[i][j] = j <= n ? gv(j - 1) : 0.0f;
      in.rsd[i][j] = j <= n ? ev(j - 1) : 0.0f;
    }
    s.first[i] = 1;
    s.last[i] = static_cast<std::int16_t>(n);
    // Clamping keeps the cast from wrapping: 40000 becomes 32767 instead of -25536, and anything
    // below -1 becomes -1.
    const int f = std::clamp(fitstart[k], -1, 32767);
    s.fitstart[i] = s.fitstart_read[i] = static_cast<std::int16_t>(f);
  }
  s.datafile = datafile;
  s.offset = offset;
  s.kstr = kstr;
  s.trip = trip;
  s.tautrip = tautrip;
  s.amptot = amptot;
  s.taumin = taumin;
  s.taumax = taumax;
  s.restart = 0;
  s.sflag = static_cast<std::int16_t>(sflag);
  // Clamped for the same reason: 65537 cast directly would arrive as 1, an ordinary looking
  // setting, but here it arrives as 32767.
  s.drf = static_cast<std::int16_t>(std::clamp(drf, -32768, 32767));
  s.cpar = cpar;
  s.stype = static_cast<std::int16_t>(std::clamp(stype, -32768, 32767));
  s.spacing = static_cast<std::int16_t>(std::clamp(spacing, -32768, 32767));
  s.noise = static_cast<std::int16_t>(noise);
  s.chi_up = chi_up;
  in.sd = noise_sd;
  in.errors = errors;
  in.classic = classic;
  in.classic_single = classic_single;
  in.scale = scale;
  in.threads = threads;
  in.result_name = result_name;

  // Asked once the settings are filled in and before the GIL is released, so a refusal costs no
  // wait for the engine.
  const std::string problem = request_problem(in);
  if (!problem.empty()) throw py::value_error(problem);

  // Declared outside the block that releases the GIL: its destructor drops a Python reference and
  // must run with the GIL held.
  call_state st;
  st.messages = messages;
  in.stop_requested = stop_requested;
  in.stop_data = &st;
  // A string is told apart from a callable first, because the only string accepted is "console".
  const bool to_callback = !messages.is_none() && !py::isinstance<py::str>(messages);
  const bool to_console = py::isinstance<py::str>(messages);
  if (to_console && messages.cast<std::string>() != "console")
    throw py::value_error("messages: expected None, \"console\" or a callable, found '" + messages.cast<std::string>() + "'");
  core_result r;
  double engine_seconds = 0;
  {
    // The GIL must go before the mutex is waited for. A thread waiting with the GIL held would
    // block the running engine as soon as that one needs the GIL for a message or a signal check,
    // and neither could go on. Leaving the block undoes the steps in reverse: sink reset, mutex
    // unlocked, GIL retaken. The sink is thus never reset while another call owns the engine.
    py::gil_scoped_release released;
    const std::lock_guard<std::mutex> one_at_a_time(engine);
    // A callable gets to_python, "console" gets a null sink, the same value the destructor puts
    // back, and None gets console_discard.
    const sink_scope sink(to_callback ? to_python : to_console ? nullptr : console_discard, &st);
    // Started after the lock is held, so time spent waiting for another call is not counted.
    const auto start = std::chrono::steady_clock::now();
    analyse_curves(in, r);
    engine_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  // C's stdout has its own buffer, apart from Python's sys.stdout; flushing here brings the
  // engine's text out before what Python prints next.
  if (to_console) std::fflush(stdout);
  // Both flags mean a Python error is already pending, and error_already_set picks it up. This
  // comes before record_of, because Python calls must not be made with an error pending; the
  // partial result is dropped.
  if (st.failed || st.interrupted) throw py::error_already_set();
  if (r.status == core_status::refused) throw py::value_error(r.refusal);
  py::dict record = record_of(r);
  record["engine_seconds"] = engine_seconds;  // the core alone, for bench/python_overhead.py
  return record;
}

}  // namespace

PYBIND11_MODULE(_korvel, m) {
  m.doc() = "The Korvel engine in process (the package korvel wraps it).";
  // Installed at import, before any analysis can be called, so a numeric dead end reaches Python
  // as an exception.
  set_numeric_fatal_handler(throw_numeric);
  // Everything after sd is keyword-only and has no default, so the caller must pass every setting.
  m.def("analyse", &analyse, py::arg("t"), py::arg("g"), py::arg("sd"), py::kw_only(), py::arg("ma"),
        py::arg("taumin"), py::arg("taumax"), py::arg("spacing"), py::arg("kstr"), py::arg("trip"),
        py::arg("tautrip"), py::arg("amptot"), py::arg("itmax"), py::arg("ncycle"), py::arg("fitstart"),
        py::arg("offset"), py::arg("sflag"), py::arg("drf"), py::arg("cpar"), py::arg("stype"), py::arg("noise"),
        py::arg("noise_sd"), py::arg("chi_up"), py::arg("errors"), py::arg("classic"), py::arg("classic_single"),
        py::arg("scale"), py::arg("messages"), py::arg("datafile"), py::arg("result_name"),
        py::arg("threads"));
  // Wraps read_file and turns the keywords into read_options. Unlike analyse, the options have
  // defaults, and the GIL stays held during the read.
  m.def(
      "read",
      [](const std::string& path, const std::string& format, const std::string& delimiter, const std::string& decimal,
         int skip, const std::string& columns, const std::string& time_unit, int baseline,
         const std::string& sd_kind) {
        read_options opt;
        opt.format = format;
        opt.delimiter = delimiter;
        if (!decimal.empty() && decimal != "." && decimal != ",")
          throw py::value_error("decimal " + decimal + ": expected . or ,");
        opt.decimal_comma = decimal == ",";
        // Kept apart from decimal_comma because an omitted decimal and an explicit "." both leave
        // that false; only this flag tells them apart.
        opt.decimal_stated = !decimal.empty();
        opt.skip = skip;
        opt.columns = columns;
        opt.time_unit = time_unit;
        opt.baseline = baseline;
        opt.sd_kind = sd_kind;
        return read_file(path, opt);
      },
      py::arg("path"), py::kw_only(), py::arg("format") = "", py::arg("delimiter") = "",
      py::arg("decimal") = "", py::arg("skip") = -1, py::arg("columns") = "", py::arg("time_unit") = "",
      py::arg("baseline") = -1, py::arg("sd_kind") = "sd");
  m.def("load", &load_run, py::arg("run_dir"));
}
