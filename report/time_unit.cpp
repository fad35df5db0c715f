#include "report/time_unit.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

const char* const run_record_name = "korvel-run.txt";

namespace {

// The unit as a power of ten of seconds.
int exponent(const std::string& unit) {
  assert(is_time_unit(unit));
  return unit == "s" ? 0 : unit == "ms" ? -3 : unit == "us" ? -6 : -9;
}

}  // namespace

bool is_time_unit(const std::string& unit) {
  return unit == "s" || unit == "ms" || unit == "us" || unit == "ns";
}

std::string parse_run_record(const std::string& text) { return run_record_value(text, "time_unit"); }

std::string run_record_value(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  std::string line;
  const std::string start = key + "=";
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, start.size(), start) == 0) return line.substr(start.size());
  }
  return "";
}

std::string run_time_unit(const std::string& record, const std::string& fallback, std::string& problem) {
  problem.clear();
  const std::string unit = parse_run_record(record);
  if (unit.empty()) return fallback;
  if (!is_time_unit(unit)) {
    problem = std::string(run_record_name) + " names the time unit '" + unit + "', which is not s, ms, us or ns; "
              "the data are taken to be in " + fallback;
    return fallback;
  }
  return unit;
}

int time_unit_decades(const std::string& from, const std::string& to) { return exponent(from) - exponent(to); }

double in_time_unit(double v, const std::string& from, const std::string& to) {
  int k = time_unit_decades(from, to);
  double f = 1;
  for (int n = k < 0 ? -k : k; n > 0; --n) f *= 10;  // exact up to 10^22
  return k < 0 ? v / f : v * f;
}

namespace {

// v to three significant digits, as a number again.
double three_digits(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3g", v);
  return std::strtod(b, nullptr);
}

}  // namespace

std::string readable_unit(double v, const std::string& unit) {
  const double a = std::fabs(v);
  if (!(a > 0) || !std::isfinite(a)) return unit;
  for (const char* u : {"ns", "us", "ms"})
    if (three_digits(in_time_unit(a, unit, u)) < 1000) return u;
  return "s";
}

std::string readable_time(double v, const std::string& unit) {
  if (!std::isfinite(v)) return std::isnan(v) ? "nan" : v > 0 ? "inf" : "-inf";
  const std::string u = readable_unit(v, unit);
  const double r = three_digits(in_time_unit(v, unit, u));
  // Decimals for three significant digits: 2 below 10, none from 100 on.
  const int decimals = r == 0 ? 0 : std::max(0, 2 - static_cast<int>(std::floor(std::log10(std::fabs(r)))));
  char b[64];
  std::snprintf(b, sizeof b, "%.*f %s", decimals, r, u.c_str());
  return b;
}
