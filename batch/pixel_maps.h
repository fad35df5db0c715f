// pixel_maps: the pictures of an imaging measurement, one cell per pixel:
//   map-tau       tau of the largest peak, in the lag unit, log10 colour scale
//   map-fraction  fraction of the largest peak, 0..1
//   map-chi2      chi-square per point of the best stored cycle
// and where the summary has the answer's columns (--classic, --report):
//   map-answer-tau    tau of the answer's main population (its largest
//                     fraction) in its most probable model, log10 scale;
//                     grey: the run made no answer, or none inside its priors
//   map-answer-count  the answer's number of populations inside the grid,
//                     0 .. answer_populations_shown, a band for each; grey:
//                     that number is undecided (below 0.95), or no answer
// each as .png (pngcairo) and .svg (svgcairo), drawn with PLplot: the cells
// in a blue-to-yellow colour scale with a colour bar, its labelled ticks
// (report/figure_style's axis_ticks) and unit; tau in the unit of
// map_time_unit;
// a pixel whose run failed or was not run is filled in the failure colour
// (pure red, outside the scale); on the tau and fraction maps a pixel whose
// run finished without a species peak (its distribution all edge mass) is
// grey; a pixel without any curve stays white.
// The pixels and their directories come from curves.csv (korvel-import
// --each; x, y from 0, y down), the figures from the batch summary.
#pragma once

#include <string>
#include <vector>

// The failure colour, as 8-bit RGB.
constexpr unsigned char map_failed_rgb[3] = {255, 0, 0};
// Finished, but no species peak to show, as 8-bit RGB.
constexpr unsigned char map_no_peak_rgb[3] = {160, 160, 160};
// Printed size of a map, in inches, and of its PNG at 300 dpi, in pixels;
// the SVG's page is that size in points. Text in 8 pt.
constexpr double map_width_in = 4.0, map_height_in = 3.5, map_png_dpi = 300;
constexpr int map_png_width = 1200, map_png_height = 1050;
// At least this many labelled ticks on a colour bar.
constexpr int map_bar_ticks = 4;

//   curves_csv  in   DIR/curves.csv
//   base        in   DIR, against which the dir column of curves.csv is read
//   summary     in   the batch summary just written
//   out_dir     in   where the maps go
//   written     out  the maps' names, map-tau ..., in the order drawn
// False (and `problem` says why) when curves.csv has no pixel positions or a
// file cannot be read or written.
bool write_pixel_maps(const std::string& curves_csv, const std::string& base, const std::string& summary,
                      const std::string& out_dir, const std::string& unit, std::vector<std::string>& written,
                      std::string& problem);

// The unit tau of lo..hi (in `unit`) is shown in: of s, ms, us, ns the one
// in which hi lies in 1 .. 1000, or the nearest.
std::string map_time_unit(double hi, const std::string& unit);

// Where the centre of the cell of pixel (x, y) lies in the PNG of a map of
// w x h pixels (picture pixels from the top left), for tests and viewers.
void map_cell_centre(int w, int h, int x, int y, double& px, double& py);
