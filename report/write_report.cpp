#include "report/write_report.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "report/report_dir.h"
#include "report/report_figures.h"
#include "report/report_html.h"
#include "report/report_summary.h"
#include "report/report_tables.h"
#include "report/report_warnings.h"
#include "text/printable.h"

std::string report_folder_name(const std::string& datafile) { return datafile + ".report"; }

void write_report(const report_data& d, const std::string& folder) {
  const std::vector<std::string> warnings = report_warnings(d);
  for (const std::string& w : warnings) std::fprintf(stderr, "korvel: warning: %s\n", printable(w).c_str());
  std::fflush(stderr);

  if (!figure_device_available(figure_device)) {
    std::fprintf(stderr, "korvel: cannot draw the report's figures: PLplot has no device '%s' (Debian package "
                         "plplot-driver-cairo); no report written\n", figure_device);
    std::exit(2);
  }
  report_dir dir;
  begin_report_dir(dir, folder);
  write_report_file(dir, "distribution.csv", distribution_csv(d));
  write_report_file(dir, "fit.csv", fit_csv(d));
  write_report_file(dir, "cycles.csv", cycles_csv(d));
  write_report_file(dir, "peaks.csv", peaks_csv(d));
  write_report_file(dir, "summary.json", summary_json(d, warnings));

  using drawer = void (*)(const report_data&, const std::string&, const figure_size&);
  const struct {
    const char* name;
    drawer draw;
  } figures[] = {{"fit", draw_fit_figure}, {"distribution", draw_distribution_figure}, {"cycles", draw_cycles_figure}};
  report_svgs svg;
  for (const auto& fig : figures)
    for (const figure_size& z : figure_sizes) {
      const std::string stem = std::string(fig.name) + z.suffix;
      fig.draw(d, report_path(dir, stem), z);
      for (const figure_format& f : figure_formats) report_file_done(dir, stem + f.ext);
    }
  svg.fit = read_whole_file(report_path(dir, "fit.svg"));
  svg.distribution = read_whole_file(report_path(dir, "distribution.svg"));
  svg.cycles = read_whole_file(report_path(dir, "cycles.svg"));
  if (!d.traces.empty()) {
    for (const figure_size& z : figure_sizes) {
      const std::string stem = std::string("countrate") + z.suffix;
      draw_traces_figure(d, report_path(dir, stem), z);
      for (const figure_format& f : figure_formats) report_file_done(dir, stem + f.ext);
    }
    svg.countrate = read_whole_file(report_path(dir, "countrate.svg"));
  }
  write_report_file(dir, "index.html", report_html(d, warnings, svg));
  commit_report_dir(dir);
}
