// korvel-import: correlator and fitter curve files -> a ready run directory.
// Exit status: 0 done, 2 bad command line or input (the message names the
// file and the line), 1 the run directory could not be written.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "import/each_run_dirs.h"
#include "import/import_options.h"
#include "import/list_curves.h"
#include "import/list_photons.h"
#include "import/plan_run.h"
#include "import/read_curves.h"
#include "import/read_photons.h"
#include "import/text_file.h"
#include "import/write_run_dir.h"
#include "text/printable.h"

namespace {

constexpr int exit_bad_input = 2;
constexpr int exit_write_failed = 1;

std::string shell_word(const std::string& w) {
  if (!w.empty() && w.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-+/=:,") ==
                        std::string::npos)
    return w;
  // A control character would act on the terminal, so such a name is
  // written in bash's $'...' form, every control byte as \xNN: what the
  // user sees can still be pasted.
  bool control = false;
  for (unsigned char c : w) control = control || c < 0x20 || c == 0x7f;
  if (control) {
    std::string q = "$'";
    for (unsigned char c : w) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      if (c < 0x20 || c == 0x7f)
        q += hex;
      else if (c == '\'' || c == '\\')
        q += std::string("\\") + static_cast<char>(c);
      else
        q += static_cast<char>(c);
    }
    return q + "'";
  }
  std::string q = "'";
  for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Every name, comma-separated.
std::string join_names(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : ", ") + n;
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  import_options opt;
  const int st = parse_import_options(argc, argv, opt);
  if (st >= 0) return st;
  std::string command = "korvel-import";
  for (int i = 1; i < argc; ++i) command += " " + shell_word(argv[i]);

  try {
    if (opt.list) {
      // Every file is read before anything is shown: a bad file fails the
      // listing as a whole. Photon files are listed as photons, not curves.
      std::vector<file_curves> files(opt.files.size());
      std::vector<photon_data> photons(opt.files.size());
      std::vector<bool> is_photons(opt.files.size());
      for (std::size_t k = 0; k < opt.files.size(); ++k) {
        is_photons[k] = opt.read.format.empty() && looks_like_photons(opt.files[k]);
        if (is_photons[k])
          read_photons(opt.files[k], photons[k]);
        else
          read_curves(opt.files[k], opt.read, files[k]);
      }
      int number = 0;
      for (std::size_t k = 0; k < opt.files.size(); ++k)
        std::fputs(is_photons[k] ? list_photons(photons[k], number).c_str() : list_curves({files[k]}, number).c_str(), stdout);
      return 0;
    }
    std::vector<file_curves> files(opt.files.size());
    for (std::size_t k = 0; k < opt.files.size(); ++k) read_curves(opt.files[k], opt.read, files[k]);
    if (opt.each) {
      each_result r;
      write_each_run_dirs(files, opt, command, r);
      for (const std::string& s : r.skipped) std::fprintf(stderr, "korvel-import: no run directory for %s\n", printable(s).c_str());
      if (!r.removed.empty() || r.removed_dirs > 0) {
        std::printf("--force: removed from %s/ what an earlier --each, korvel and korvel-batch wrote there:",
                    printable(opt.out_dir).c_str());
        if (!r.removed.empty()) std::printf(" %s", join_names(r.removed).c_str());
        if (r.removed_dirs > 0)
          std::printf("%s %d run %s (%s to %s) with %s", r.removed.empty() ? "" : ";", r.removed_dirs,
                      r.removed_dirs == 1 ? "directory" : "directories", r.first_dir.c_str(), r.last_dir.c_str(),
                      join_names(r.removed_in_dirs).c_str());
        std::printf("\n");
      }
      std::printf("Wrote %s/: %d run directories (README.txt in each says its choices), curves.csv",
                  printable(opt.out_dir).c_str(),
                  r.written);
      if (!r.skipped.empty())
        std::printf("; %d %s without a directory (above)", static_cast<int>(r.skipped.size()),
                    r.skipped.size() == 1 ? "curve" : "curves");
      std::printf(".\nRun the analyses: korvel-batch %s\n", shell_word(opt.out_dir).c_str());
      return 0;
    }
    run_plan plan;
    plan_run(files, opt, plan);
    const std::vector<std::string> removed = write_run_dir(plan, opt.out_dir, opt.force, command, opt.files);
    for (const std::string& l : opt.verbose ? plan.report : plan.summary) std::printf("%s\n", printable(l).c_str());
    if (!removed.empty())
      std::printf("\n--force: removed from %s/ what an earlier korvel-import wrote there: %s\n",
                  printable(opt.out_dir).c_str(),
                  join_names(removed).c_str());
    std::printf("\nWrote %s/: datkorve, %s, README.txt (%s).\nRun the analysis: cd %s && korvel --batch --report\n",
                printable(opt.out_dir).c_str(), printable(plan.datafile).c_str(), opt.verbose ? "the choices above" : "every choice and its reason",
                shell_word(opt.out_dir).c_str());
    return 0;
  } catch (const import_error& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "korvel-import: %s\n", printable(e.what()).c_str());
    return exit_bad_input;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "korvel-import: %s\n", printable(e.what()).c_str());
    return exit_write_failed;
  }
}
