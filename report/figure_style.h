// figure_style: what the report's figures share: the drawing (once per
// size, replayed into every format; PNG encoded here), the page, the colours
// and the text helpers.
//
// Colours are the Okabe-Ito palette (Okabe & Ito, "Color Universal Design",
// 2008), which readers with any common colour-vision deficiency tell apart,
// on a white background. Every figure is drawn in two sizes, for a journal's
// single column (3.3 in wide) and its double column (7 in), with 8 pt text at
// that size: SVG and PDF pages in points, PNG at 300 dpi. Lengths in the
// figures' code are in points of the printed figure; the helpers here turn
// them into the device's units.
#pragma once

#include <string>
#include <vector>

// PLplot draws each figure once per size, with its extcairo device, into a
// cairo recording in points; end_figure replays the recording into every
// format: vector paths into the SVG and PDF files, pixels at figure_png_dpi
// into the PNG, a band of rows at a time (figure_style.cpp).
struct figure_format {
  const char* ext;  // file extension, dot included
  bool pixels;      // a raster (PNG) rather than a page in points
};
constexpr figure_format figure_formats[] = {{".svg", false}, {".png", true}, {".pdf", false}};
// The PLplot device the figures are drawn with.
constexpr const char* figure_device = "extcairo";

// A printed size: the file name of figure NAME in format F is
// NAME + suffix + F.ext.
struct figure_size {
  const char* suffix;
  double width_in, height_in;
};
constexpr figure_size figure_sizes[] = {{"", 7.0, 4.4}, {"-1col", 3.3, 2.75}};
constexpr double figure_png_dpi = 300;
constexpr double figure_text_pt = 8;  // every label, tick label and legend
// The page of size `s` in the units of format `f`: points, or PNG pixels.
int figure_page_width(const figure_size& s, const figure_format& f);
int figure_page_height(const figure_size& s, const figure_format& f);

// Pens of colour map 0.
enum pen : int {
  pen_white = 0,
  pen_black = 1,
  pen_orange = 2,
  pen_sky_blue = 3,
  pen_green = 4,
  pen_yellow = 5,
  pen_blue = 6,
  pen_vermillion = 7,
  pen_purple = 8,
  pen_grey = 9,
  pen_light_grey = 10,
};

// The pen of data set g = 1.. (blue, vermillion, green, orange, purple,
// sky blue, then again).
int set_pen(int g);

// True when PLplot offers `device` (its driver package is installed). An
// unknown device would make PLplot ask for one on standard input.
bool figure_device_available(const char* device);

// The unit as the figures and the page print it: "us" as "\xc2\xb5s"
// (micro sign), the others as they are. Table headers keep the plain name.
std::string unit_label(const std::string& unit);

// Starts a figure of size `s`: the recording, its page in points, the
// colours, the text at figure_text_pt, thin lines; one subpage.
void begin_figure(const figure_size& s);
// Finishes the figure and writes it as `stem` + ext in every format of
// figure_formats. A file that cannot be written is removed (the report's
// check of the file says so).
void end_figure(const std::string& stem);

// Text for PLplot, where '#' starts an escape: every '#' doubled; bytes that
// are not UTF-8 become U+FFFD.
std::string pl_text(const std::string& s);

// The name under which PLplot opens `path` itself: PLplot takes the first
// "%n" of a file name for a family member's number and drops it, so a name
// holding one is given a leading "%n" for PLplot to drop instead.
std::string pl_file_name(const std::string& path);

// plwind with ranges PLplot can draw: a range whose ends are not finite, or
// not in order, is replaced by 0 .. 1 (PLplot's axis code never ends on a
// range that is not finite); an empty one is widened by 0.5 either side.
void set_window(double xa, double xb, double ya, double yb);

// The power of ten by which values up to max(|lo|, |hi|) are divided on a
// linear axis so that PLplot prints its tick labels without a multiplier of
// its own (which it sets apart in a corner): 0 for 0.1 <= max < 1000.
int axis_exponent(double lo, double hi);
// `label` (PLplot text) with " (\xc3\x9710^e)" for e != 0: the axis carries its
// multiplier in its own title.
std::string scaled_label(const std::string& label, int e);

// Rows for labels that span [from[i], to[i]] on one axis, each with a line
// from the axis up to it at mark[i] (NaN: none), so that labels in a row
// stand at least `pad` apart and no line runs through a label of a lower
// row: in order of `from`, each goes to the first row (0 the top, 1, ...)
// that is clear. Returns the number of rows; row[i] is label i's.
int stack_spans(const std::vector<double>& from, const std::vector<double>& to, const std::vector<double>& mark,
                double pad, std::vector<int>& row);

// Where a box of w x h (shares of a frame's width and height, off its
// edges by `margin`) covers the fewest of n points (x, y) of the world
// window xa..xb x ya..yb: PL_POSITION_TOP/BOTTOM | PL_POSITION_LEFT/RIGHT,
// of equal ones the first of top right, bottom left, top left, bottom
// right. `covered` is how many it covers there.
int emptiest_corner(double w, double h, double margin, int n, const double* x, const double* y, double xa, double xb,
                    double ya, double yb, int& covered);

// Ticks of an axis over [lo, hi], at least `fewest` of them inside when it
// can be done: on a linear axis the multiples of 1, 2 or 5 x 10^k, of the
// widest such step that gives that many; on a logarithmic one (lo, hi the
// log10 of the values, the ticks returned so too) the decades if enough,
// else the values 1, 2, 5 x 10^k, else 1 to 9 x 10^k, else the linear ticks
// of the values themselves.
std::vector<double> axis_ticks(double lo, double hi, bool log_scale, int fewest);
// The label of tick value v (the value, not its log10) among ticks `step`
// apart (0 on a logarithmic axis), as PLplot text: "0.25", "500", "2x10^5"
// with the exponent raised.
std::string tick_label(double v, double step);

// Whole decades around [lo, hi] (both > 0), in log10: the axis of a figure
// on a logarithmic scale, so that its ends carry decade labels.
void decade_range(double lo, double hi, double& a, double& b);

// Printed lengths of the figure being drawn: text height (plschr), line
// width (plwidth), in points; their device values from the current format.
void text_size(double pt);
// The PLplot character height (mm) of text of `pt` printed points on a cairo
// device of `units_per_pt` device units per point.
double text_height_mm(double pt, double units_per_pt);
void line_width(double pt);
// `pt` printed points as a plwidth value (for pllegend's widths).
double device_width(double pt);
// n heights of the current text as a share of the page's width / height
// (the unit of plmtex's displacement).
double chars_x(double n);
double chars_y(double n);
// Millimetres of PLplot (at the cairo devices' 72 units per inch) per
// printed point: a length PLplot takes in mm (plarc, plsmaj) times this.
double plplot_mm_per_pt();
// Width of `text` (PLplot escapes allowed) at the current text size, in
// normalised page units of the x axis.
double text_width_page(const std::string& text);
// The text size as a share of the page height.
double text_height_page();
// The frame's distance from the page's left, right and bottom edges, in
// text heights: room for the tick labels and the axis titles (plmtex at
// 4.4 on the left, 3.1 below a log axis with raised exponents, 2.8 below
// a linear one).
constexpr double frame_left_chars = 5.6, frame_right_chars = 2.0, frame_bottom_chars = 4.1;

// `pt` printed points as a share of the page's width / height.
double page_x(double pt);
double page_y(double pt);
// `title` centred at the top of the page, cut into lines at its ", " and
// ": " where it is wider than the page; returns the share of the page
// height the lines take from the top.
double draw_title(const std::string& title);

// A marker of the current colour at (x, y) in world coordinates, n of them:
// a filled or open circle, `scale` times the standard size (radius 2 pt).
void draw_markers(int n, const double* x, const double* y, bool filled, double scale);
