#include "report/time_unit.h"

#include <sstream>

const char* const run_record_name = "korvel-run.txt";

bool is_time_unit(const std::string& unit) {
  return unit == "s" || unit == "ms" || unit == "us" || unit == "ns";
}

std::string parse_run_record(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  const std::string key = "time_unit=";
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
  }
  return "";
}

std::string report_time_unit(const std::string& record, const std::string& override, std::string& problem) {
  problem.clear();
  if (!override.empty()) return override;
  const std::string unit = parse_run_record(record);
  if (unit.empty()) return "ns";
  if (!is_time_unit(unit)) {
    problem = std::string(run_record_name) + " names the time unit '" + unit + "', which is not s, ms, us or ns; "
              "the report says ns";
    return "ns";
  }
  return unit;
}
