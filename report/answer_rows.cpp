#include "report/answer_rows.h"

#include <cstdlib>

#include "report/report_text.h"

std::string format_answer_rows(const report_answer& a) {
  std::string o;
  o += rprintf("answer\t%d\t%d\t%d\t%.6g\t%d\t%d\n", a.decided ? 1 : 0, a.leading, a.count, a.count_probability,
               a.count_decided ? 1 : 0, a.count_reading);
  for (std::size_t i = 0; i < a.readings.size(); ++i) {
    const report_reading& r = a.readings[i];
    o += rprintf("reading\t%s\t%.6g\n", r.model.c_str(), r.probability);
    for (const report_population& p : r.populations)
      o += rprintf("population\t%zu\t%s\t%.6g\t%.6g\t%.6g\t%.6g\t%.6g\t%.6g\n", i + 1, p.kind.c_str(), p.x,
                   p.x_sd, p.fraction, p.fraction_sd, p.width, p.width_sd);
  }
  for (const report_population& e : a.edges)
    o += rprintf("edge\t%s\t%d\t%.6g\t%.6g\t%.6g\t%.6g\n", e.kind.c_str(), e.estimated ? 1 : 0, e.x, e.x_sd,
                 e.fraction, e.fraction_sd);
  return o;
}

bool is_answer_row(const std::string& first) {
  return first == "answer" || first == "reading" || first == "population" || first == "edge";
}

bool parse_answer_row(const std::vector<std::string>& f, report_answer& a, std::string& error) {
  double v[6];
  auto numbers = [&](std::size_t from, std::size_t n) {
    for (std::size_t j = 0; j < n; ++j)
      if (!whole_number(f[from + j], v[j])) return false;
    return true;
  };
  if (f[0] == "answer") {
    if (f.size() != 7 || !numbers(1, 6) || (v[0] != 0 && v[0] != 1) || !(v[1] >= 0) || !(v[2] >= 0) ||
        (v[4] != 0 && v[4] != 1) || !(v[5] >= 0))
      return error = "a damaged answer row", false;
    a.decided = v[0] == 1;
    a.leading = static_cast<int>(v[1]);
    a.count = static_cast<int>(v[2]);
    a.count_probability = v[3];
    a.count_decided = v[4] == 1;
    a.count_reading = static_cast<int>(v[5]);
  } else if (f[0] == "reading") {
    if (f.size() != 3 || f[1].empty() || !numbers(2, 1)) return error = "a damaged reading row", false;
    a.readings.push_back(report_reading{f[1], v[0], {}});
  } else if (f[0] == "population") {
    if (f.size() != 9 || a.readings.empty() || !whole_number(f[1], v[0]) ||
        v[0] != static_cast<double>(a.readings.size()) ||
        (f[2] != "species" && f[2] != "broad"))
      return error = "a population row without its reading", false;
    if (!numbers(3, 6)) return error = "a damaged population row", false;
    a.readings.back().populations.push_back(report_population{f[2], true, v[0], v[1], v[2], v[3], v[4], v[5]});
  } else if (f[0] == "edge") {
    if (f.size() != 7 || (f[1] != "fast" && f[1] != "slow" && f[1] != "photophysics") || (f[2] != "0" && f[2] != "1") ||
        !numbers(3, 4))
      return error = "a damaged edge row", false;
    a.edges.push_back(report_population{f[1], f[2] == "1", v[0], v[1], v[2], v[3], 0, 0});
  } else {
    return error = "not an answer row", false;
  }
  return true;
}

std::vector<std::string> tab_fields(const std::string& line) {
  std::vector<std::string> v;
  std::size_t a = 0;
  for (;;) {
    const std::size_t b = line.find('\t', a);
    v.push_back(line.substr(a, b == std::string::npos ? std::string::npos : b - a));
    if (b == std::string::npos) return v;
    a = b + 1;
  }
}

bool whole_number(const std::string& s, double& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtod(s.c_str(), &end);
  return *end == '\0';
}
