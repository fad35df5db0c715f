#include "batch/batch_summary.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "batch/run_dirs.h"
#include "batch/run_status.h"
#include "files/output_file.h"

namespace {

constexpr int summary_peaks = 2;

std::string g6(double v) {
  char b[40];
  std::snprintf(b, sizeof b, "%.6g", v);
  return b;
}

std::string field(const std::string& s) {
  if (s.find_first_of(",\"\n\r") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// An sd, or a probability, that the run may not give (-1): empty then.
std::string given(double v) { return v >= 0 ? g6(v) : std::string(); }

const char* yes_no(bool v) { return v ? "yes" : "no"; }

void answer_header(std::ostringstream& out, const std::string& unit) {
  out << ",answer_model,answer_probability,answer_decided,answer_count,answer_count_probability,answer_count_decided";
  for (int p = 1; p <= answer_populations_shown; ++p) {
    const std::string k = "answer" + std::to_string(p);
    out << "," << k << "_kind," << k << "_tau_" << unit << "," << k << "_tau_sd_log10," << k << "_fraction," << k
        << "_fraction_sd," << k << "_width_log10," << k << "_width_sd_log10";
  }
}

// The answer's fields; all empty for a run without one (not finished, its
// figures unread, or no answer made).
void answer_fields(std::ostringstream& out, const answer_figures* a) {
  const bool on = a != nullptr && a->made;
  if (on)
    out << "," << field(a->model) << "," << given(a->probability) << "," << yes_no(a->decided) << "," << a->count << ","
        << given(a->count_probability) << "," << yes_no(a->count_decided);
  else
    out << ",,,,,,";
  for (std::size_t p = 0; p < static_cast<std::size_t>(answer_populations_shown); ++p) {
    if (!on || p >= a->populations.size()) {
      out << ",,,,,,,";
      continue;
    }
    const answer_population_figure& q = a->populations[p];
    const bool broad = q.kind == "broad";
    out << "," << q.kind << "," << g6(q.tau) << "," << given(q.tau_sd_log10) << "," << g6(q.fraction) << ","
        << given(q.fraction_sd) << "," << (broad ? given(q.width) : "") << "," << (broad ? given(q.width_sd) : "");
  }
}

}  // namespace

std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') out.back() += '"', ++i;
      else if (c == '"') quoted = false;
      else out.back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.emplace_back();
    } else if (c != '\r') {
      out.back() += c;
    }
  }
  return out;
}

std::vector<csv_record> csv_records(const std::string& text) {
  std::vector<csv_record> out;
  std::string record;
  bool quoted = false;  // a doubled quote flips it twice, as it should
  int line = 1, start = 1;
  auto end_record = [&] {
    if (record.find_first_not_of('\r') != std::string::npos) out.push_back({csv_fields(record), start});
    record.clear();
  };
  for (const char c : text) {
    if (c == '\n') ++line;
    if (c == '\n' && !quoted) {
      end_record();
      start = line;
      continue;
    }
    if (c == '"') quoted = !quoted;
    record += c;
  }
  end_record();
  return out;
}

bool answer_asked(const std::vector<std::string>& asked) {
  for (const std::string& o : asked)
    if (o == "--classic" || o == "--report") return true;
  return false;
}

bool write_summary(const std::vector<std::string>& dirs, const std::string& path, const std::string& unit,
                   peak_source from, const std::vector<std::string>& asked, summary_totals& totals,
                   std::string& problem) {
  totals = summary_totals();
  const bool with_sd = from != peak_source::result_file;
  // Through a unique temporary renamed over the name: two drivers on one
  // summary never write into one file, and a link or FIFO planted there
  // is refused. The rows go out in pieces of about 64 kB: over 65,536
  // directories the whole text held at once (and copied to be written)
  // was most of the driver's memory.
  std::string why;
  output_replacement r;
  if (!output_name_usable(path, why) || !begin_replacement(path, r, why)) {
    problem = "cannot write " + path + ": " + why;
    return false;
  }
  constexpr std::streamoff piece = 1 << 16;
  bool written = true;
  const bool with_answer = answer_asked(asked);
  std::ostringstream out;
  const auto flush_piece = [&] {
    written = written && write_all(r.fd, out.str());
    if (!written && why.empty()) why = std::string("writing: ") + std::strerror(errno);
    out.str("");
  };
  out << "dir,status,exit_code,seconds,chi2_per_point,peaks";
  for (int p = 1; p <= summary_peaks; ++p) {
    const std::string k = "peak" + std::to_string(p);
    out << "," << k << "_tau_" << unit << (with_sd ? "," + k + "_tau_" + unit + "_sd" : "") << "," << k
        << "_fraction" << (with_sd ? "," + k + "_fraction_sd" : "");
  }
  if (with_answer) answer_header(out, unit);
  out << ",message\n";
  for (const std::string& dir : dirs) {
    run_record rec;
    const std::string datafile = datafile_of(dir);
    const std::string state = run_state(dir, datafile, asked, rec);
    run_figures fig;
    const bool have = state == "finished" && read_run_figures(dir, datafile, from, unit, fig);
    if (state == "finished") ++totals.finished;
    else if (state == "not_run") ++totals.not_run;
    else ++totals.failed;
    const bool recorded = state != "not_run";
    std::string message = recorded ? rec.message : "";
    if (state == "finished" && !have) {
      message = fig.problem.empty() ? "the result files cannot be read" : fig.problem;
      if (totals.unread++ == 0) totals.first_unread = dir;
    }
    if (state == "not_run" && rec.status == "finished") message = options_mismatch(rec.options, asked);
    out << field(dir) << "," << state << "," << (recorded ? std::to_string(rec.exit_code) : "") << ","
        << (recorded ? g6(rec.seconds) : "") << "," << (have ? g6(fig.chi2_per_point) : "") << ","
        << (have ? std::to_string(fig.peaks.size()) : "");
    for (std::size_t p = 0; p < static_cast<std::size_t>(summary_peaks); ++p) {
      const bool on = have && p < fig.peaks.size();
      const peak_figure& pk = on ? fig.peaks[p] : peak_figure();
      auto sd = [&](double v) { return on && v >= 0 ? g6(v) : std::string(); };
      out << "," << (on ? g6(pk.tau) : "");
      if (with_sd) out << "," << sd(pk.tau_sd);
      out << "," << (on ? g6(pk.fraction) : "");
      if (with_sd) out << "," << sd(pk.fraction_sd);
    }
    if (with_answer) answer_fields(out, have ? &fig.answer : nullptr);
    out << "," << field(message) << "\n";
    if (out.tellp() >= piece) flush_piece();
  }
  flush_piece();
  if (!written) {
    abandon_replacement(r);
  } else if (finish_replacement(r, why)) {
    return true;
  }
  problem = "cannot write " + path + ": " + why;
  return false;
}
