#include "import/import_options.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "import/table_settings.h"
#include "import/text_file.h"
#include "run/limits.h"

const char* const import_usage =
    "usage: korvel-import [options] [--each] --out DIR FILE...   or   korvel-import --list FILE...";

const char* const import_help =
    "korvel-import: turn correlator and fitter curve files into a ready Korvel run directory.\n"
    "\n"
    "Reads ALV .ASC, Correlator.com .SIN, Zeiss ConfoCor3 .fcs, PicoQuant .cor, SymPhoTime .dat,\n"
    "PyCorrFit .csv, imaging FCS pixel tables, generic 2/3-column CSV/TSV files and PicoQuant PTU and\n"
    "PT3 photon files (correlated here), recognised from their content, and writes DIR with the data\n"
    "file, a datkorve that runs as it is, and README.txt with every choice made; with --each, one\n"
    "such directory per curve.\n"
    "\n"
    "  --list             list the curves each file holds (type, channels, repetition, points,\n"
    "                     lags, baseline, SD), or a photon file's channels, photons, count rates,\n"
    "                     duration and markers, and write nothing\n"
    "  --out DIR          the run directory to create\n"
    "  --force            replace DIR if it holds only the files an earlier korvel-import wrote\n"
    "                     there (datkorve, the data file, README.txt); with --each, a tree that\n"
    "                     holds only what --each, korvel and korvel-batch wrote; they are listed\n"
    "  --verbose          every choice and its reason on the console, as README.txt has them\n"
    "                     (default: a short summary)\n"
    "  --curves LIST      curves to take: numbers from --list (1,3-4), names (AC0, CC1-2),\n"
    "                     PREFIX* (CC*) or all; default: every auto-correlation curve\n"
    "  --average          one curve per group of repeats: their mean, with SD/sqrt(n)\n"
    "  --each             one run directory per curve chosen: DIR/0001, DIR/0002, ..., and\n"
    "                     DIR/curves.csv (dir, source_file, curve, x, y) to find them again\n"
    "  -j, --jobs N       with --each, curves planned and written at a time (default: the online\n"
    "                     cores); the run directories are the same as with -j 1\n"
    "  --unit U           lag unit of the data file and the tau grid: s, ms, us or ns (default ns,\n"
    "                     the unit the plots label the tau axis in)\n"
    "  --sd MODE          auto (default: the file's SD, else the SD over repeats, else estimated\n"
    "                     from the curve's scatter), estimate, typed (korvel asks for one value),\n"
    "                     unit (every sigma 1), or a number (that SD for every point)\n"
    "  --first N          start the run window at row N of the data file (default: after the\n"
    "                     bad first lags, found per curve)\n"
    "  --name NAME        name of the data file (at most 35 characters, no '$', no blanks, not a\n"
    "                     name the programs write: korvel.out, result, curves.csv, ...)\n"
    "  --format F         skip recognition: alv, confocor3, sin, cor, symphotime, pycorrfit,\n"
    "                     imaging, generic\n"
    "Photon files (PTU, PT3):\n"
    "  --first-lag S      the correlation's first lag and bin, in seconds (default 1e-6)\n"
    "  --per-doubling N   lags per doubling after the first 16 (default 8)\n"
    "  --segments N       segments the SD is the scatter over and the cleaning judges (default 10)\n"
    "Generic CSV/TSV (every setting not given is detected and shown back):\n"
    "  --delimiter D      tab, comma, semicolon or space\n"
    "  --decimal C        decimal mark: . or , (detected: , with ';' between fields)\n"
    "  --skip N           header rows before the numbers\n"
    "  --columns ROLES    column roles, e.g. t,G,sd  t,G,G  t,G,t,G  (x = ignore)\n"
    "  --time-unit U      unit of the lag column: s, ms, us, ns or seconds per unit\n"
    "  --baseline B       0: the file holds G; 1: it holds 1 + G\n"
    "  --sd-kind K        what the SD column holds: sd (default), var, sem, weight (1/sd^2)\n"
    "  --help, --version\n"
    "\n"
    "Exit status: 0 done, 2 bad command line or a file that cannot be read as stated (the message\n"
    "names the file and the line), 1 the run directory could not be written.\n"
    "\n"
    "From a correlator file to a finished analysis:\n"
    "  korvel-import --out run1 my.ASC && cd run1 && korvel --batch --report\n";

// The help text states the longest --name that the analysis takes.
static_assert(max_datafile_chars == 35, "--name in import_help says \"at most 35 characters\"");

namespace {

int bad(const std::string& what) {
  std::fprintf(stderr, "korvel-import: %s\n%s\n", what.c_str(), import_usage);
  return 2;
}

bool to_int(const char* s, int& v) {
  double d = 0;
  if (!parse_number(s, d) || d < 0 || d > 1e6 || d != std::floor(d)) return false;
  v = static_cast<int>(d);
  return true;
}

// An option that takes a value: `take` checks the value and stores it, and
// returns "" or what is wrong with it.
struct valued_option {
  const char* name;
  std::string (*take)(const std::string& v, import_options& out);
};

const valued_option valued_options[] = {
    {"--out", [](const std::string& v, import_options& out) { out.out_dir = v; return std::string(); }},
    {"--curves", [](const std::string& v, import_options& out) { out.curves = v; return std::string(); }},
    {"--unit",
     [](const std::string& v, import_options& out) {
       if (v != "s" && v != "ms" && v != "us" && v != "ns") return "--unit " + v + ": expected s, ms, us or ns";
       out.unit = v;
       return std::string();
     }},
    {"--sd",
     [](const std::string& v, import_options& out) {
       double d = 0;
       if (v != "auto" && v != "estimate" && v != "typed" && v != "unit" && !(parse_number(v, d) && d > 0))
         return "--sd " + v + ": expected auto, estimate, typed, unit or a number > 0";
       out.sd = v;
       return std::string();
     }},
    {"--first",
     [](const std::string& v, import_options& out) {
       if (!to_int(v.c_str(), out.first) || out.first < 1) return "--first " + v + ": expected a row number >= 1";
       return std::string();
     }},
    {"--name", [](const std::string& v, import_options& out) { out.name = v; return std::string(); }},
    {"--segments",
     [](const std::string& v, import_options& out) {
       if (!to_int(v.c_str(), out.read.segments) || out.read.segments < 2 || out.read.segments > 1000)
         return "--segments " + v + ": expected a number of segments from 2 to 1000";
       return std::string();
     }},
    {"--per-doubling",
     [](const std::string& v, import_options& out) {
       if (!to_int(v.c_str(), out.read.per_doubling) || out.read.per_doubling < 1 || out.read.per_doubling > 64)
         return "--per-doubling " + v + ": expected a number of lags from 1 to 64";
       return std::string();
     }},
    {"--first-lag",
     [](const std::string& v, import_options& out) {
       double d = 0;
       if (!parse_number(v, d) || !(d >= 1e-12 && d <= 1))
         return "--first-lag " + v + ": expected a time in seconds from 1e-12 to 1";
       out.read.first_lag_s = d;
       return std::string();
     }},
    {"--format", [](const std::string& v, import_options& out) { out.read.format = v; return std::string(); }},
    {"--delimiter",
     [](const std::string& v, import_options& out) {
       if (v != "tab" && v != "comma" && v != "semicolon" && v != "space")
         return "--delimiter " + v + ": expected tab, comma, semicolon or space";
       out.read.delimiter = v;
       return std::string();
     }},
    {"--decimal",
     [](const std::string& v, import_options& out) {
       if (v != "." && v != ",") return "--decimal " + v + ": expected . or ,";
       out.read.decimal_comma = v == ",";
       out.read.decimal_stated = true;
       return std::string();
     }},
    {"--skip",
     [](const std::string& v, import_options& out) {
       if (!to_int(v.c_str(), out.read.skip)) return "--skip " + v + ": expected a number of rows >= 0";
       return std::string();
     }},
    {"--columns", [](const std::string& v, import_options& out) { out.read.columns = v; return std::string(); }},
    {"--time-unit",
     [](const std::string& v, import_options& out) {
       if (time_unit_factor(v) == 0.0) return "--time-unit " + v + ": expected s, ms, us, ns or a factor > 0";
       out.read.time_unit = v;
       return std::string();
     }},
    {"--baseline",
     [](const std::string& v, import_options& out) {
       if (v != "0" && v != "1") return "--baseline " + v + ": expected 0 or 1";
       out.read.baseline = v == "1" ? 1 : 0;
       return std::string();
     }},
    {"--sd-kind",
     [](const std::string& v, import_options& out) {
       const std::string k = lower(v);
       if (k != "sd" && k != "var" && k != "sem" && k != "weight") return "--sd-kind " + v + ": expected sd, var, sem or weight";
       out.read.sd_kind = k;
       return std::string();
     }},
};

const valued_option* find_valued(const std::string& a) {
  for (const valued_option& o : valued_options)
    if (a == o.name) return &o;
  return nullptr;
}

}  // namespace

int parse_import_options(int argc, char** argv, import_options& out) {
  out = import_options();
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(import_help, stdout);
      return 0;
    } else if (a == "--version") {
      std::puts("korvel-import 1.0");
      return 0;
    } else if (a == "--list") {
      out.list = true;
    } else if (a == "--force") {
      out.force = true;
    } else if (a == "--verbose") {
      out.verbose = true;
    } else if (a == "--average") {
      out.average = true;
    } else if (a == "--each") {
      out.each = true;
    } else if (a == "-j" || a == "--jobs") {
      if (i + 1 >= argc) return bad("option " + a + " needs a value");
      const std::string v = argv[++i];
      if (!to_int(v.c_str(), out.jobs) || out.jobs < 1) return bad(a + " " + v + ": expected a number of curves >= 1");
    } else if (const valued_option* o = find_valued(a)) {
      if (i + 1 >= argc) return bad("option " + a + " needs a value");
      const std::string problem = o->take(argv[++i], out);
      if (!problem.empty()) return bad(problem);
    } else if (a.size() > 1 && a[0] == '-') {
      return bad("unknown option " + a);
    } else {
      out.files.push_back(a);
    }
  }
  if (out.files.empty()) return bad("no input file");
  if (!out.list && out.out_dir.empty()) return bad("no --out DIR (or --list to only look at the files)");
  if (out.each && out.average) return bad("--each and --average: expected one of them (--each keeps every curve apart)");
  return -1;
}
