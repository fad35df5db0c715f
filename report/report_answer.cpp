/*
 * Turns a species answer into text for readers: sentences, warnings about the ends of the time
 * grid, and a JSON object that embeds the same sentences. Places of populations are kept as log10
 * of the time, in the run's unit, and become times only when printed. named_readings chooses which
 * readings the sentences mention, and small helpers word each population, edge and dark state.
 * attach_fitted_triplets fills the triplet fields that the sentences and the warnings read, so it
 * has to run before them for a fitted dark state to appear.
 */
#include "report/report_answer.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "analysis/species_answer.h"
#include "report/report_text.h"
#include "report/time_unit.h"

namespace {

// The guard keeps the index inside the five words: 2 gives "two", while 5 or a negative count
// gives "many".
const char* count_word(int n) {
  static const char* const words[] = {"no", "one", "two", "three", "four"};
  return n >= 0 && n <= 4 ? words[n] : "many";
}

// A time in the unit that keeps it between 1 and 1000: "30.1 us".
std::string time_text(double seconds) { return readable_time(seconds, "s"); }

// "30.1 us (sd 0.024 decades)": the sd is of log10 tau. Where no unit is
// stated, the data file's number (answer_sentences says so once).
std::string place(const report_population& p, const std::string& unit) {
  // x is log10 of the time, so x = 1.5 prints as tau 31.6; the sd stays in decades because it
  // belongs to x, not to the time.
  if (unit.empty()) return rprintf("tau %.3g (sd %.3f decades)", std::pow(10.0, p.x), p.x_sd);
  return readable_time(std::pow(10.0, p.x), unit) + rprintf(" (sd %.3f decades)", p.x_sd);
}

// The width is printed for a broad population alone; for other kinds only place and fraction
// appear.
std::string population_text(const report_population& p, const std::string& unit) {
  std::string o = (p.kind == "broad" ? "broad at " : "") + place(p, unit);
  if (p.kind == "broad") o += rprintf(", width %.2f +- %.2f decades", p.width, p.width_sd);
  return o + rprintf(", fraction %.3f +- %.3f", p.fraction, p.fraction_sd);
}

// Joins the populations with "; " and adds the dark state last. A reading without populations can
// still have a dark state, and the text then starts with it, without the "; and ".
std::string reading_numbers(const report_reading& r, const std::string& unit) {
  std::string o;
  for (std::size_t i = 0; i < r.populations.size(); ++i)
    o += (i ? "; " : "") + population_text(r.populations[i], unit);
  // A positive trip is the sign that a triplet was fitted; attach_fitted_triplets sets all four
  // fields to zero otherwise. Without a unit the log10 is printed as it stands, since
  // seconds_per_unit would take an empty unit for nanoseconds.
  if (r.trip > 0) {
    o += rprintf("%sa dark state, triplet T %.2f +- %.2f at ", o.empty() ? "" : "; and ", r.trip, r.trip_sd);
    o += unit.empty() ? rprintf("log10 tautrip %.3f", r.log_tautrip)
                      : time_text(std::pow(10.0, r.log_tautrip) * seconds_per_unit(unit));
  }
  return o;
}

// Words one edge by its kind, and any kind other than "photophysics" or "fast" is worded as the
// long end.
std::string edge_text(const report_population& e, const std::string& unit) {
  if (e.kind == "photophysics")
    return rprintf("A population at %s, fraction %.3f +- %.3f, in a run without a triplet term: probably a dark "
                   "state or afterpulsing, not a species.",
                   place(e, unit).c_str(), e.fraction, e.fraction_sd);
  const bool fast = e.kind == "fast";
  // An edge that is not estimated has no place to print, so this case must come before the one
  // that calls place.
  if (!e.estimated)
    return rprintf("An edge row at the grid's %s end holds a fraction %.3f: not a species.", fast ? "short" : "long",
                   e.fraction);
  return rprintf("Beyond %s: a population at %s, fraction %.3f +- %.3f, outside the grid: not a species count.",
                 fast ? "taumin" : "taumax", place(e, unit).c_str(), e.fraction, e.fraction_sd);
}

}  // namespace

// Returns indexes into a.readings, in their order there. A decided answer names its first reading
// alone, a decided count the readings with that many populations, and an undecided answer the
// leading ones.
std::vector<int> named_readings(const report_answer& a) {
  std::vector<int> v;
  if (a.readings.empty()) return v;
  if (a.decided) return {0};
  if (a.count_decided && a.count > 0) {
    for (std::size_t i = 0; i < a.readings.size(); ++i) {
      const report_reading& r = a.readings[i];
      // The first reading with the right number is taken whatever its probability, so that a
      // decided count has a reading to show; later ones must reach reading_level. With count 2 and
      // readings of 2, 1 and 2 populations, index 0 is named, and index 2 only if it is probable
      // enough.
      if (static_cast<int>(r.populations.size()) != a.count || (!v.empty() && r.probability < reading_level)) continue;
      v.push_back(static_cast<int>(i));
    }
    return v;
  }
  // a.leading must not exceed the number of readings, because answer_sentences indexes with these
  // values unchecked.
  for (int i = 0; i < a.leading; ++i) v.push_back(i);
  return v;
}

// Any string other than the three tested, an empty one included, counts as nanoseconds, so callers
// test for a missing unit first.
double seconds_per_unit(const std::string& unit) {
  if (unit == "s") return 1.0;
  if (unit == "ms") return 1e-3;
  if (unit == "us") return 1e-6;
  return 1e-9;
}

// Describes a reading by its number of populations and the ratios between neighbours, without
// times, so it needs no unit.
std::string reading_phrase(const report_reading& r) {
  const int n = static_cast<int>(r.populations.size());
  int broad = 0;
  for (const report_population& p : r.populations) broad += p.kind == "broad";
  std::string o;
  // Has to come before the test broad == n, which 0 == 0 would pass and word as "no broad
  // population".
  if (n == 0) return "no population inside the grid";
  if (broad == n)
    o = rprintf("%s broad population%s", count_word(n), n > 1 ? "s" : "");
  else if (broad == 0)
    o = rprintf("%s species", count_word(n));
  else
    o = rprintf("%d species and %d broad populations", n - broad, broad);
  // A difference of log10 times is the log10 of their ratio, so populations at x = 1.0, 1.5 and
  // 2.5 read "a factor 3.2 and 10.0 apart". The ratios are above 1 only if the populations are in
  // ascending order of x.
  if (n >= 2) {
    o += " a factor ";
    for (int i = 1; i < n; ++i)
      o += rprintf("%s%.1f", i > 1 ? " and " : "",
                   std::pow(10.0, r.populations[static_cast<std::size_t>(i)].x -
                                      r.populations[static_cast<std::size_t>(i) - 1].x));
    o += " apart";
  }
  return o;
}

// Takes one of four forms: no reading, a decided reading, a decided count, or undecided. The edges
// follow in every form, even when no model fits.
std::string answer_sentences(const report_answer& a, const std::string& unit) {
  std::string o;
  if (a.readings.empty()) {
    o = "No answer: no model fits the data inside its priors.";
  } else if (a.decided) {
    const report_reading& r = a.readings[0];
    o = rprintf("%s (probability %.3f): ", reading_phrase(r).c_str(), r.probability) + reading_numbers(r, unit) + ".";
    // The phrase starts in lower case because it is also used inside sentences. The cast to
    // unsigned char is needed since toupper is undefined for negative char values.
    o[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(o[0])));
    if (a.readings.size() > 1)
      o += rprintf(" Next: %s (probability %.3f).", reading_phrase(a.readings[1]).c_str(), a.readings[1].probability);
  } else if (a.count_decided && a.count > 0) {
    // "either ... or ..." where two or more readings of that number are
    // named; one alone follows the number, with its own probability.
    const std::vector<int> named_ones = named_readings(a);
    o = rprintf("%s population%s inside the grid (probability %.3f)%s ", count_word(a.count), a.count > 1 ? "s" : "",
                a.count_probability, named_ones.size() > 1 ? ", either" : ":");
    o[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(o[0])));
    int named = 0;
    for (const int i : named_ones) {
      const report_reading& r = a.readings[static_cast<std::size_t>(i)];
      o += (named++ ? " or " : "") + reading_phrase(r) + rprintf(" (p %.2f: ", r.probability) +
           reading_numbers(r, unit) + ")";
    }
    o += ".";
    // A number decided below number_level is one whose reading the data
    // hold against more probable readings they exclude (species_answer.h).
    if (a.count_probability < number_level) {
      // Counts the excluded readings as they are added: the first opens the sentence, later ones
      // are joined by " and ", and the total picks singular or plural. With none, nothing is
      // added.
      int excluded = 0;
      for (const report_reading& r : a.readings)
        if (static_cast<int>(r.populations.size()) != a.count && r.probability >= reading_level)
          o += (excluded++ ? " and " : " The data exclude ") + reading_phrase(r) + rprintf(" (p %.2f)", r.probability);
      if (excluded) o += excluded > 1 ? ", the more probable readings." : ", the more probable reading.";
    }
  } else {
    o = "Undecided: the data cannot tell ";
    // The number named so far picks the joining word, which gives "cannot tell A from B or C".
    int named = 0;
    for (const int i : named_readings(a)) {
      const report_reading& r = a.readings[static_cast<std::size_t>(i)];
      o += (named == 0 ? "" : named == 1 ? " from " : " or ") + reading_phrase(r) +
           rprintf(" (p %.2f: ", r.probability) + reading_numbers(r, unit) + ")";
      ++named;
    }
    o += ".";
  }
  for (const report_population& e : a.edges) o += " " + edge_text(e, unit);
  if (unit.empty() && !a.readings.empty()) o += " No record states the time unit: times are the data file's numbers.";
  return o;
}

// Copies the fitted triplet of each reading's model into the reading, matching the reading's model
// to the model's key.
void attach_fitted_triplets(const report_species& sc, report_answer& a) {
  for (report_reading& r : a.readings) {
    // Cleared first, so that a reading whose model is not found, or has no triplet parameters,
    // keeps no values from before.
    r.trip = r.trip_sd = r.log_tautrip = r.log_tautrip_sd = 0;
    for (const report_model& m : sc.models) {
      if (m.key != r.model) continue;
      for (const report_parameter& p : m.parameters) {
        if (p.name == "triplet_fraction") r.trip = p.value, r.trip_sd = p.sd;
        if (p.name == "log10_tautrip") r.log_tautrip = p.value, r.log_tautrip_sd = p.sd;
      }
    }
    // Written as a negation so that NaN is cleared too. Clearing the time along with the fraction
    // lets later code test trip > 0 alone.
    if (!(r.trip > 0)) r.trip = r.trip_sd = r.log_tautrip = r.log_tautrip_sd = 0;
  }
}

// Builds the warnings in a fixed order: a missing triplet term, the short end, the long end. The
// answer may be null; the two row flags and the settings then decide alone.
std::vector<std::string> end_warnings(const report_answer* a, bool fast_row, bool slow_row, const end_setting& e) {
  std::vector<std::string> w;
  // A time of the run's files: readable where the unit is stated, else the
  // number; a value to type into datkorve also as the number.
  const auto at = [&](double v) {
    return e.unit_seconds > 0 ? time_text(v * e.unit_seconds) : rprintf("%.3g", v);
  };
  // Factor from the run's unit to the data file's. With microseconds in the run and nanoseconds in
  // the file it is 1000, so 30 is shown as 3e+04 to type.
  const double typed = e.file_unit_seconds > 0 ? e.unit_seconds / e.file_unit_seconds : 1.0;
  const auto to_type = [&](double v) {
    return e.unit_seconds > 0 ? time_text(v * e.unit_seconds) + rprintf(" (%.3g in datkorve)", v * typed)
                              : rprintf("%.3g", v);
  };
  const auto place_of = [&](const report_population& p) {
    return (e.unit_seconds > 0 ? std::string() : std::string("tau ")) + at(std::pow(10.0, p.x)) +
           rprintf(" (sd %.2f decades)", p.x_sd);
  };
  // These point into a->edges, so they hold only while the answer does. An edge of either kind
  // also raises its row flag, whatever the caller passed.
  const report_population* fast_edge = nullptr;
  const report_population* slow_edge = nullptr;
  if (a != nullptr)
    for (const report_population& p : a->edges) {
      if (p.kind == "fast") fast_edge = &p, fast_row = true;
      if (p.kind == "slow") slow_edge = &p, slow_row = true;
    }
  // A fast population of the answer (or its leading reading).
  double fastest = std::nan("");
  // Takes the first population as the fastest, which relies on ascending order. Without one the
  // value stays NaN.
  if (a != nullptr && !a->readings.empty() && !a->readings[held_reading(*a)].populations.empty())
    fastest = a->readings[held_reading(*a)].populations[0].x;
  // The negated comparison is true for NaN, so a photophysics edge is accepted when no population
  // was found, and otherwise only when it is faster.
  if (a != nullptr)
    for (const report_population& p : a->edges)
      if (p.kind == "photophysics" && !(p.x >= fastest)) fastest = p.x;
  // Dividing by unit_seconds brings the limit from seconds into the run's unit. Without a unit the
  // test is false before the division, and a NaN also compares as false, so neither case warns.
  const bool fast_population = e.unit_seconds > 0 && fastest < std::log10(fast_population_limit / e.unit_seconds);
  if (!e.triplet && (fast_row || fast_population)) {
    std::string what = fast_row ? "mass at the grid's short end" : "";
    if (fast_population)
      what += std::string(fast_row ? " and " : "") +
              "a population at " + time_text(std::pow(10.0, fastest) * e.unit_seconds);
    // The fitted term stands for the fast part unless the leading model
    // places a component of its own there (an estimated edge).
    const report_reading* lead = a != nullptr && !a->readings.empty() ? &a->readings[0] : nullptr;
    // The suggested tautrip is converted to the file's unit, or left in the run's when the file's
    // is not given: log_tautrip 0.5 in microseconds becomes 3162 for a file in nanoseconds.
    if (lead != nullptr && lead->trip > 0 && e.unit_seconds > 0 && (fast_edge == nullptr || !fast_edge->estimated))
      w.push_back(what + " in a run without a triplet term: the species count's most probable model holds a " +
                  rprintf("dark state there (a fitted triplet term, T %.2f +- %.2f, tautrip ", lead->trip,
                          lead->trip_sd) +
                  time_text(std::pow(10.0, lead->log_tautrip) * e.unit_seconds) +
                  rprintf(", sd %.2f decades), not a species; set trip %.3g and tautrip %.4g in datkorve to take it "
                          "out of the distribution",
                          lead->log_tautrip_sd, lead->trip,
                          std::pow(10.0, lead->log_tautrip) * e.unit_seconds /
                              (e.file_unit_seconds > 0 ? e.file_unit_seconds : e.unit_seconds)));
    else
      w.push_back(what + " in a run without a triplet term: probably a dark state (triplet) or afterpulsing, not a "
                         "species; fit the triplet term with korvel-import's triplet fit, or set trip and tautrip "
                         "in datkorve");
  }
  // The grid ends and the lags are compared in decades, so all four must be positive and in the
  // same unit.
  const double xmin = std::log10(e.taumin), xmax = std::log10(e.taumax);
  const double lag_lo = std::log10(e.first_lag), lag_hi = std::log10(e.last_lag);
  // Mass that widening cannot resolve is reported here only for a run with a triplet term; without
  // one, the warning above has already named it.
  if (fast_row) {
    // Widening helps only if the grid starts more than widen_margin decades above the first lag.
    // The suggested taumin is half a decade below the estimate but never below that lag: an
    // estimate at -0.2 with the first lag at -0.5 gives 10^-0.5, about 0.316.
    const bool helps = xmin > lag_lo + widen_margin;
    if (fast_edge != nullptr && fast_edge->estimated)
      w.push_back("a population lies beyond taumin: the fit puts it at " + place_of(*fast_edge) + ", taumin " +
                  at(e.taumin) +
                  (helps ? "; widen taumin to about " + to_type(std::pow(10.0, std::max(fast_edge->x - 0.5, lag_lo)))
                         : std::string("; the data hold no shorter lags: widening taumin cannot place it")));
    else if (helps)
      w.push_back("a peak touches the grid's short end (taumin " + at(e.taumin) + ", the first lag " + at(e.first_lag) +
                  "): widen taumin");
    else if (e.triplet)
      w.push_back("mass at the grid's short end, at or below the first lag " + at(e.first_lag) +
                  ": not a species; widening taumin cannot resolve it (afterpulsing, or a triplet term that does not "
                  "fit)");
  }
  // Unlike the short end, this block adds exactly one warning whenever the flag is set, with or
  // without a triplet term.
  if (slow_row) {
    // The mirror of the short end: an estimate at 2.8 with the last lag at 3.0 suggests a taumax
    // of 1000, not 10^3.3.
    const bool helps = xmax < lag_hi - widen_margin;
    if (slow_edge != nullptr && slow_edge->estimated)
      w.push_back("a population lies beyond taumax: the fit puts it at " + place_of(*slow_edge) + ", taumax " +
                  at(e.taumax) +
                  (helps ? "; widen taumax to about " + to_type(std::pow(10.0, std::min(slow_edge->x + 0.5, lag_hi)))
                         : std::string("; it lies beyond the longest lags: widening taumax cannot place it")));
    else if (helps)
      w.push_back("a peak touches the grid's long end (taumax " + at(e.taumax) + ", the last lag " + at(e.last_lag) +
                  "): widen taumax");
    else
      w.push_back("mass at the grid's long end, at or beyond the last lag " + at(e.last_lag) +
                  ": a slow process (drift, aggregates) the data cannot place; widening taumax cannot resolve it");
  }
  return w;
}

namespace {

// The unit is part of the key, as in "centroid_us", so a reader of the JSON must know the unit to
// find the value.
std::string population_json(const report_population& p, const std::string& unit) {
  std::string o = "{\"kind\": " + json_string(p.kind);
  // Edges get "estimate_" keys, which keeps a place outside the grid, or a dark state, from being
  // read as the centroid of a species.
  const bool edge = p.kind == "fast" || p.kind == "slow" || p.kind == "photophysics";
  const std::string key = edge ? "estimate_" : "centroid_";
  // A place that was not estimated is written as null with its sd, while the fraction is still
  // given.
  o += ", " + json_string(key + unit) + ": " + (p.estimated ? json_number(std::pow(10.0, p.x)) : "null");
  o += ", " + json_string(key + "sd_log10") + ": " + (p.estimated ? json_number(p.x_sd) : "null");
  o += ", \"fraction\": " + json_number(p.fraction) + ", \"fraction_sd\": " + json_number(p.fraction_sd);
  if (p.kind == "broad") o += ", \"width_log10\": " + json_number(p.width) + ", \"width_sd_log10\": " + json_number(p.width_sd);
  return o + "}";
}

std::string populations_json(const std::vector<report_population>& v, const std::string& unit) {
  std::string o = "[";
  for (std::size_t i = 0; i < v.size(); ++i) o += (i ? ", " : "") + population_json(v[i], unit);
  return o + "]";
}

}  // namespace

// The held reading supplies the main model and populations, and the rest go under "alternatives".
// With no readings the same keys remain, holding null or empty lists.
std::string answer_json(const report_answer& a, const std::string& unit) {
  const bool any = !a.readings.empty();
  std::string o = std::string("{\"decided\": ") + (a.decided ? "true" : "false");
  o += rprintf(", \"count\": %d, \"count_probability\": ", a.count) + json_number(a.count_probability) +
       ", \"count_decided\": " + (a.count_decided ? "true" : "false");
  // Used as an index only where there are readings, which is what the tests of any ensure.
  const std::size_t held = held_reading(a);
  o += ", \"model\": " + (any ? json_string(a.readings[held].model) : std::string("null"));
  o += ", \"probability\": " + (any ? json_number(a.readings[held].probability) : std::string("null"));
  o += ",\n      \"populations\": " + (any ? populations_json(a.readings[held].populations, unit) : std::string("[]"));
  o += ",\n      \"edges\": " + populations_json(a.edges, unit);
  o += ",\n      \"alternatives\": [";
  // Counts what has been written, because the index cannot tell where a comma belongs: with
  // reading 0 held, the first alternative is reading 1.
  int alternatives = 0;
  for (std::size_t i = 0; i < a.readings.size(); ++i)
    if (i != held)
      o += std::string(alternatives++ ? "," : "") + "\n        {\"model\": " + json_string(a.readings[i].model) +
           ", \"probability\": " + json_number(a.readings[i].probability) +
           ", \"populations\": " + populations_json(a.readings[i].populations, unit) + "}";
  // One reading is held, so alternatives exist only from two readings up; otherwise the list
  // closes on the same line as "[]".
  o += a.readings.size() > 1 ? "\n      ]" : "]";
  o += ",\n      \"text\": " + json_string(answer_sentences(a, unit));
  return o + "}";
}
