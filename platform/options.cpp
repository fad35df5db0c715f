#include "platform/options.h"

#include <cstdio>
#include <cstring>

const char* const korvel_usage = "usage: korvel [--batch] [--screens DIR] [--errors] [--classic [--scale]] [--help] [--version]";
const char* const korvel_version = "korvel 1.0";

namespace {
const char* const help_text =
    "Korvel: maximum-entropy analysis of fluorescence correlation curves.\n"
    "\n"
    "Run it in a directory that holds the parameter file \"datkorve\" and the\n"
    "data file it names. The analysis is configured by \"datkorve\" alone; the\n"
    "options steer only how the console and the screen reach you.\n"
    "\n"
    "  --batch          no key waits and no window (a noise value is still\n"
    "                   read from standard input when the noise model asks)\n"
    "  --screens DIR    also write every finished screen as a PNG into DIR\n"
    "  --errors         after the cycles, print the peaks of the reported\n"
    "                   distribution with error bars; write <datafile>.ERR\n"
    "  --classic        after the cycles, also solve for the classic\n"
    "                   maximum-entropy distribution; write <datafile>.CLS\n"
    "  --scale          with --classic: estimate a global noise scale first\n"
    "  --help           this text\n"
    "  --version        the program's version\n";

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
    if (std::strcmp(a, "--batch") == 0) {
      out.batch = true;
    } else if (std::strcmp(a, "--errors") == 0) {
      out.errors = true;
    } else if (std::strcmp(a, "--classic") == 0) {
      out.classic = true;
    } else if (std::strcmp(a, "--scale") == 0) {
      out.scale = true;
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
  if (out.scale && !out.classic) return bad("--scale goes with --classic:", "--scale");
  return -1;
}
