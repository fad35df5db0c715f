#include "run/run_options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

const char* const korvel_usage = "usage: korvel [--batch] [--screens DIR] [--errors] [--classic[=single] [--scale]] [--report] [--report-only] [--time-unit UNIT] [-j N] [--help] [--version]";
const char* const korvel_version = "korvel 1.0";

namespace {
const char* const help_text =
    "Korvel: maximum-entropy analysis of fluorescence correlation curves.\n"
    "\n"
    "Run it in a directory that holds the parameter file \"datkorve\" and the\n"
    "data file it names. The analysis is configured by \"datkorve\" alone; the\n"
    "options steer how the console and the screen reach you, what is added\n"
    "after the cycles, and how many threads the run uses.\n"
    "\n"
    "  --batch          no key waits and no window (a noise value is still\n"
    "                   read from standard input when the noise model asks)\n"
    "  --screens DIR    also write every finished screen as a PNG into DIR\n"
    "  --errors         after the cycles, print the peaks of the reported\n"
    "                   distribution with error bars; write <datafile>.ERR\n"
    "  --classic        after the cycles, also solve for the classic\n"
    "                   maximum-entropy distribution, averaged over the\n"
    "                   posterior of alpha; write <datafile>.CLS\n"
    "  --classic=single the same at the one classic alpha (-2 alpha S = G)\n"
    "  --scale          with --classic (or --report): estimate a global noise\n"
    "                   scale first\n"
    "  --report         after the run, write the report folder <datafile>.report\n"
    "                   (page, figures, tables, summary.json); the page leads\n"
    "                   with the run's answer, so --report also does what\n"
    "                   --errors and --classic do (their tables and files)\n"
    "  --report-only    write the report of the run finished here from its\n"
    "                   result file (and .ERR/.CLS); nothing is rerun\n"
    "  --time-unit UNIT the report's time unit, s, ms, us or ns: every time is\n"
    "                   converted from the data's unit (what korvel-import\n"
    "                   recorded in korvel-run.txt, else ns), the default\n"
    "  -j N, --threads N\n"
    "                   the analysis on N threads (default: every core the\n"
    "                   run may use); the output is the same for every N\n"
    "  --help           this text\n"
    "  --version        the program's version\n"
    "\n"
    "Exit status:\n"
    "  1  the run is complete (\"DONE\")\n"
    "  0  the run stopped early by its own rules: too many grid points, a bad\n"
    "     data-reduction factor, a missing data file; also --help, --version\n"
    "  2  bad input (the message names the file, the line and the field; or an\n"
    "     input that is not a regular file or cannot be read), a restart table\n"
    "     that cannot be used (\"Check data file ... Quitting.\"), another run\n"
    "     holding the data file's lock, or a bad command line\n"
    "  3  a numeric dead end (\"Too many iterations in routine JACOBI\") or no\n"
    "     memory for the arrays\n";

bool is_report_unit(const char* u) {
  return std::strcmp(u, "s") == 0 || std::strcmp(u, "ms") == 0 || std::strcmp(u, "us") == 0 ||
         std::strcmp(u, "ns") == 0;
}

// The switches without a value, and the one or two flags each sets.
struct switch_option {
  const char* name;
  bool run_options::*flag;
  bool run_options::*also = nullptr;
};

const switch_option switches[] = {
    {"--batch", &run_options::batch},
    {"--errors", &run_options::errors},
    {"--classic", &run_options::classic},
    {"--classic=single", &run_options::classic, &run_options::classic_single},
    {"--scale", &run_options::scale},
    {"--report", &run_options::report},
    {"--report-only", &run_options::report_only},
};

const switch_option* find_switch(const char* a) {
  for (const switch_option& w : switches)
    if (std::strcmp(a, w.name) == 0) return &w;
  return nullptr;
}

// A thread count: a whole number 1..max_threads.
bool parse_threads(const char* v, int& n) {
  constexpr long max_threads = 1024;
  char* end = nullptr;
  errno = 0;
  const long x = std::strtol(v, &end, 10);
  if (end == v || *end != '\0' || errno != 0 || x < 1 || x > max_threads) return false;
  n = static_cast<int>(x);
  return true;
}

int bad(const char* what, const char* arg) {
  std::fprintf(stderr, "korvel: %s '%s'\n%s\n", what, arg, korvel_usage);
  return 2;
}
}  // namespace

int parse_options(int argc, char** argv, run_options& out) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
      std::printf("%s\n%s", korvel_usage, help_text);
      return 0;
    }
    if (std::strcmp(a, "--version") == 0) {
      std::printf("%s\n", korvel_version);
      return 0;
    }
    if (const switch_option* w = find_switch(a)) {
      out.*(w->flag) = true;
      if (w->also != nullptr) out.*(w->also) = true;
    } else if (std::strcmp(a, "--time-unit") == 0 || std::strncmp(a, "--time-unit=", 12) == 0) {
      const char* v = a[11] == '=' ? a + 12 : (i + 1 < argc ? argv[++i] : "");
      if (!is_report_unit(v)) return bad("--time-unit needs s, ms, us or ns:", a[11] == '=' ? a : v);
      out.time_unit = v;
    } else if (std::strcmp(a, "-j") == 0 || std::strcmp(a, "--threads") == 0 || std::strncmp(a, "--threads=", 10) == 0 ||
               (std::strncmp(a, "-j", 2) == 0 && a[2] != '\0')) {
      const bool joined = a[1] == 'j' ? a[2] != '\0' : a[9] == '=';
      const char* v = joined ? a + (a[1] == 'j' ? 2 : 10) : (i + 1 < argc ? argv[++i] : "");
      if (!parse_threads(v, out.threads)) return bad("-j/--threads needs a whole number 1..1024:", joined ? a : v);
    } else if (std::strcmp(a, "--screens") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') return bad("--screens needs a directory:", a);
      out.screens_dir = argv[++i];
    } else if (std::strncmp(a, "--screens=", 10) == 0) {
      if (a[10] == '\0') return bad("--screens needs a directory:", a);
      out.screens_dir = a + 10;
    } else {
      return bad("unknown argument", a);
    }
  }
  // The report leads with the answer, which the species count of --classic
  // gives, and shows the error bars of --errors: it computes what it shows,
  // so the console prints their tables and the run writes .ERR, .CLS, .SPC.
  // --classic=single and --scale keep their meaning beside it.
  if (out.report) out.errors = out.classic = true;
  if (out.scale && !out.classic) return bad("--scale goes with --classic:", "--scale");
  if (out.report_only && (out.report || out.errors || out.classic || !out.screens_dir.empty()))
    return bad("--report-only reruns nothing; it goes alone (or with --time-unit):", "--report-only");
  if (!out.time_unit.empty() && !out.report && !out.report_only)
    return bad("--time-unit goes with --report or --report-only:", "--time-unit");
  return -1;
}
