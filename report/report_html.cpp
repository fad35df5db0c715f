#include "report/report_html.h"

#include <algorithm>
#include <cmath>

#include "report/figure_style.h"
#include "report/report_answer.h"
#include "report/report_figures.h"
#include "report/report_peaks.h"
#include "report/report_summary.h"
#include "report/report_tables.h"
#include "report/report_text.h"
#include "report/time_unit.h"

namespace {

const char* const style =
    "body{font-family:'DejaVu Sans',Verdana,sans-serif;max-width:1100px;margin:2em auto;padding:0 1em;"
    "color:#111;background:#fff;line-height:1.4}"
    "h1{font-size:1.6em;margin-bottom:0.2em}h2{font-size:1.25em;border-bottom:1px solid #ccc;margin-top:1.6em}"
    ".meta{color:#444}"
    "table{border-collapse:collapse;margin:0.5em 0}th,td{border:1px solid #bbb;padding:0.2em 0.6em;"
    "text-align:right}th{background:#f0f0f0;white-space:nowrap}td.l,th.l{text-align:left}"
    "table.answer td{white-space:nowrap}table.answer td.l{white-space:normal}"
    ".warn{background:#fff4e0;border-left:4px solid #d55e00;padding:0.5em 1em}"
    ".ok{background:#eef7f1;border-left:4px solid #009e73;padding:0.5em 1em}"
    "figure{margin:1em 0;page-break-inside:avoid;break-inside:avoid}figure svg{width:100%;height:auto}"
    "figcaption{font-weight:bold}"
    "@media print{body{max-width:none;margin:0}}";

std::string g4(double v) { return std::isfinite(v) ? rprintf("%.4g", v) : std::string("&ndash;"); }

// A time of the report's unit as people read it: "27.7 &micro;s", "4.70 ms".
std::string page_time(double v, const std::string& unit) {
  if (!std::isfinite(v)) return "&ndash;";
  const std::string t = readable_time(v, unit);
  const std::size_t blank = t.rfind(' ');
  return t.substr(0, blank + 1) + html_escape(unit_label(t.substr(blank + 1)));
}

// "24.7 &ndash; 36.5 &micro;s" where both ends read in one unit.
std::string page_span(double lo, double hi, const std::string& unit) {
  if (!std::isfinite(lo) || !std::isfinite(hi)) return "&ndash;";
  const std::string a = page_time(lo, unit), b = page_time(hi, unit);
  if (readable_unit(lo, unit) == readable_unit(hi, unit)) return a.substr(0, a.find(' ')) + " &ndash; " + b;
  return a + " &ndash; " + b;
}

std::string th(const std::string& s, bool left = false) {
  return std::string(left ? "<th class=\"l\">" : "<th>") + s + "</th>";
}
std::string td(const std::string& s, bool left = false) {
  return std::string(left ? "<td class=\"l\">" : "<td>") + s + "</td>";
}

std::string peak_table(const report_data& d) {
  if (d.peaks.empty()) return "<p>The reported distribution has no peak (no amplitude above 0).</p>\n";
  const bool sd = peaks_have_sd(d);
  std::string o = "<table>\n<tr>" + th("source", true) + th("peak") + th("centroid") + th("sd (decades)") +
                  th("half-max span") + th("width (decades)") + th("area") + th("fraction") + th("kind") +
                  th("confidence") + "</tr>\n";
  for (const report_peak& p : d.peaks) {
    const auto pm = [&](double v, double s, const char* f) {
      std::string t = rprintf(f, v);
      if (p.has_sd) t += " &plusmn; " + rprintf(f, s);
      return t;
    };
    const double w = span_decades(p);
    o += "<tr>" + td(p.source, true) + td(peak_label(p)) + td(page_time(p.centroid, d.time_unit)) +
         td(p.has_sd ? rprintf("%.3f", p.centroid_sd_log10) : std::string("&ndash;")) +
         td(page_span(p.span_low, p.span_high, d.time_unit)) +
         td(std::isfinite(w) ? rprintf("%.2f", w) : std::string("&ndash;")) +
         td(pm(p.area, p.area_sd, "%.4f")) + td(pm(p.fraction, p.fraction_sd, "%.3f")) +
         td(p.kind) + td(std::isfinite(p.confidence) ? rprintf("%.2f", p.confidence) : std::string("&ndash;")) +
         "</tr>\n";
  }
  o += "</table>\n";
  o += "<p>Centroid: the peak's mean log10 tau as a time, with its sd in decades. Half-max span: where the "
       "peak stands above half its maximum (peaks.csv also has its region's ends), and its width in decades.</p>\n";
  o += "<p>A fast or slow edge is amplitude at a grid end (it reaches the end at half its height or more): not a "
       "species; the grid may be too narrow on that side. A broad peak joins neighbouring maxima whose dip is not "
       "real at 95 %. Confidence: the share of draws from the posterior that bear the peak out (&ndash;: not "
       "computed).</p>\n";
  o += sd ? "<p>&plusmn;: one sd of the scatter that the data's noise gives, for the peaks as found; two species "
            "merged in one peak stay hidden, and errors of the model are not included.</p>\n"
          : "<p>No error bars: the run was made without them; <code>korvel --batch --report</code> (or "
            "<code>--errors</code>) gives them.</p>\n";
  return o;
}

// The parametric alternatives of --classic, beside the peaks.
std::string species_table(const report_data& d) {
  const report_species& sc = d.species;
  std::string o = "<h3>Species count</h3>\n<table>\n<tr>" + th("model", true) + th("&chi;&sup2; per point") +
                  th("ln evidence") + th("probability") + th("parameters &plusmn; sd", true) + "</tr>\n";
  for (const report_model& m : sc.models) {
    std::string par;
    for (std::size_t j = 0; j < m.parameters.size(); ++j) {
      const report_parameter& q = m.parameters[j];
      // A log10 time as a time, its sd in decades.
      const bool tau = q.name == "log10_tau", trip = q.name == "log10_tautrip";
      par += j ? ", " : "";
      if ((tau || trip) && std::isfinite(q.value))
        par += std::string(tau ? "tau " : "tautrip ") + page_time(std::pow(10.0, q.value), d.time_unit) +
               " (sd " + (std::isfinite(q.sd) ? rprintf("%.3f", q.sd) : std::string("&ndash;")) + " decades)";
      else
        par += html_escape(q.name) + " " + g4(q.value) + " &plusmn; " + g4(q.sd);
    }
    o += std::string(m.key == sc.best ? "<tr style=\"font-weight:bold\">" : "<tr>") + td(html_escape(m.key), true) +
         td(rprintf("%.4g", m.chi2_per_point)) + td(rprintf("%.2f", m.ln_evidence)) +
         td(rprintf("%.4f", m.probability)) + td(par, true) + "</tr>\n";
  }
  o += "</table>\n";
  o += sc.count > 0 ? std::string("<p>Models fitted to the same points with the same weights, inside the priors the "
                                   "console states; ln evidence relative to the most probable model's. The answer "
                                   "above comes from their evidence.</p>\n")
                    : std::string("<p>No model could be fitted inside its priors: no species count.</p>\n");
  return o;
}

// A time of the answer, x = log10 of it in the page's unit, in the unit it
// reads best in, with its one-sd span (x +- x_sd) in the same unit.
std::string answer_time(double x, double x_sd, const std::string& unit) {
  if (!std::isfinite(x)) return "&ndash;";
  const std::string r = readable_unit(std::pow(10.0, x), unit);
  // Three digits, without an exponent where the span reaches into the next unit up.
  const auto in = [&](double lx) {
    const double v = in_time_unit(std::pow(10.0, lx), unit, r);
    return rprintf(v >= 1000 ? "%.0f" : "%.3g", v);
  };
  std::string o = in(x) + " " + unit_label(r);
  if (std::isfinite(x_sd) && x_sd > 0) o += " (" + in(x - x_sd) + " &ndash; " + in(x + x_sd) + ")";
  return o;
}

std::string answer_row(const std::string& reading, const report_population& p, const std::string& unit) {
  const bool edge = p.kind == "fast" || p.kind == "slow";
  const std::string kind = edge ? p.kind + " edge" : p.kind;
  return "<tr>" + reading + td(html_escape(kind), true) +
         td(p.estimated ? answer_time(p.x, p.x_sd, unit) : std::string("&ndash;")) +
         td(p.kind == "broad" ? rprintf("%.2f &plusmn; %.2f", p.width, p.width_sd) : std::string("&ndash;")) +
         td(rprintf("%.3f &plusmn; %.3f", p.fraction, p.fraction_sd)) + "</tr>\n";
}

// The page's head: the run's answer in words and as a table of its
// populations (every reading an undecided answer names, with its
// probability), then the edges.
std::string answer_section(const report_data& d) {
  std::string o = "<h2>Answer</h2>\n";
  if (!d.has_answer) {
    return o + "<p class=\"answer\">No answer: " +
           (d.has_species ? std::string("the species count found no model inside its priors.")
                          : std::string("the run was made without the species count; <code>korvel --batch "
                                        "--report</code> makes it.")) +
           "</p>\n";
  }
  const report_answer& a = d.answer;
  const std::string& unit = d.time_unit;
  o += "<p class=\"answer\">" + html_escape(answer_sentences(a, unit)) + "</p>\n";
  const std::vector<int> named = named_readings(a);
  if (!named.empty() || !a.edges.empty()) {
    o += "<table class=\"answer\">\n<tr>" + th("reading", true) + th("probability") + th("population", true) +
         th("centroid (one sd)") + th("width (decades)") + th("fraction") + "</tr>\n";
    for (const int i : named) {
      const report_reading& r = a.readings[static_cast<std::size_t>(i)];
      const std::size_t n = std::max<std::size_t>(r.populations.size(), 1);
      const std::string span = n > 1 ? " rowspan=\"" + std::to_string(n) + "\"" : "";
      const std::string head = "<td class=\"l\"" + span + ">" + html_escape(reading_phrase(r)) + "</td><td" + span +
                               ">" + rprintf("%.3f", r.probability) + "</td>";
      if (r.populations.empty()) o += "<tr>" + head + "<td colspan=\"4\">&ndash;</td></tr>\n";
      for (std::size_t k = 0; k < r.populations.size(); ++k) o += answer_row(k == 0 ? head : "", r.populations[k], unit);
    }
    for (const report_population& e : a.edges) o += answer_row("<td class=\"l\">at the grid's end</td><td>&ndash;</td>", e, unit);
    o += "</table>\n";
  }
  o += std::string("<p>") +
       (a.decided ? "Quote these numbers."
        : a.count_decided
            ? "The number of populations is decided, not which of these readings holds: quote the number, and the "
              "readings with their probabilities."
            : "The data do not decide between these readings: quote them with their probabilities (a longer "
              "measurement or more repeats may decide).") +
       " They come from the evidence of fits of one, two and three species and one and two broad (log-normal) "
       "populations (the species count, under Peaks). Centroid: a species' diffusion time or a broad population's "
       "median, with its one-sd span in brackets; width: a broad population's sd of log10 tau; fraction: the "
       "share of the model's amplitude. An edge is amplitude at or beyond an end of the grid (where no fit places "
       "it, its fraction is the peak table's): not a species.</p>\n";
  return o;
}

std::string cycle_table(const report_data& d) {
  std::string o = "<table>\n<tr>" + th("cycle") + th("stored") + th("iterations") + th("&chi;&sup2; per point") +
                  th("sum") + th("entropy") + "</tr>\n";
  const int reported = reported_row(d);
  for (std::size_t i = 0; i < d.cycles.size(); ++i) {
    const report_cycle& c = d.cycles[i];
    const bool rep = static_cast<int>(i) == reported;
    o += std::string(rep ? "<tr style=\"font-weight:bold\">" : "<tr>") +
         td(c.cycle > 0 ? std::to_string(c.cycle) : std::string("&ndash;")) +
         td(c.stored ? (rep ? "yes (reported)" : "yes") : "no") + td(std::to_string(c.iterations)) +
         td(rprintf("%.5g", c.chi2_per_point)) + td(rprintf("%.5g", c.sum)) + td(rprintf("%.5g", c.entropy)) +
         "</tr>\n";
  }
  return o + "</table>\n";
}

std::string settings_table(const report_data& d) {
  const char* noise = d.noise == 0 ? "0: sd typed, sigma = sd / sqrt(t), at least sd"
                      : d.noise == 2 ? "2: sigma from the data file's third column"
                                     : "1: sigma 1 for every point";
  std::string o = "<table>\n";
  const auto row = [&](const std::string& k, const std::string& v) {
    o += "<tr>" + th(k, true) + td(v, true) + "</tr>\n";
  };
  row("grid", rprintf("%d points, %s, from ", d.ma, d.spacing == 1 ? "linear" : "logarithmic") +
                  page_time(d.taumin, d.time_unit) + " to " + page_time(d.taumax, d.time_unit));
  row("model", rprintf("3-D diffusion, kstr (1 / structure parameter) %.4g; triplet fraction %.4g, triplet time ",
                       d.kstr, d.trip) +
                   (d.tautrip > 0 ? page_time(d.tautrip, d.time_unit) : std::string("0")));
  row("noise model", noise + (d.noise == 0 && d.noise_sd > 0 ? rprintf(" (sd %.4g)", d.noise_sd) : std::string()));
  row("amptot, offset", rprintf("%.4g, %.4g", d.amptot, d.offset));
  row("cycles, iteration limit", rprintf("%d, %d", d.ncycle, d.itmax));
  row("target chi-square per point", d.chi_up > 0 ? rprintf("%.4g", d.chi_up) : std::string("none"));
  row("entropy form, data reduction", rprintf("%d, %d", d.stype, d.drf));
  row("start", d.restart == 1 ? "restart from the earlier result file" : "flat");
  o += "</table>\n<table>\n<tr>" + th("set") + th("first") + th("last") + th("fit start") + th("points") +
       th("fitted") + th("lags") + "</tr>\n";
  int f0 = 1;
  for (int g = 1; g <= d.jx; ++g) {
    int fitted = 0;
    for (int f = f0; f < f0 + d.npts[g]; ++f) fitted += d.fitted[f] != 0;
    const double t1 = d.npts[g] > 0 ? d.time[f0] : NAN, t2 = d.npts[g] > 0 ? d.time[f0 + d.npts[g] - 1] : NAN;
    o += "<tr>" + td(std::to_string(g)) + td(std::to_string(d.first[g])) + td(std::to_string(d.last[g])) +
         td(std::to_string(d.fitstart_read[g])) + td(std::to_string(d.npts[g])) + td(std::to_string(fitted)) +
         td(page_time(t1, d.time_unit) + " &ndash; " + page_time(t2, d.time_unit)) + "</tr>\n";
    f0 += d.npts[g];
  }
  return o + "</table>\n";
}

std::string figure(int n, const std::string& name, const std::string& title, const std::string& svg,
                   const std::string& note) {
  return "<figure id=\"" + name + "\">\n" + inline_svg(svg, name) + "\n<figcaption>Figure " + std::to_string(n) +
         ". " + html_escape(title) + "</figcaption>\n<p>" + note + " Files: <a href=\"" + name + ".png\">" + name +
         ".png</a>, <a href=\"" + name + ".pdf\">" + name + ".pdf</a>, <a href=\"" + name + ".svg\">" + name +
         ".svg</a>.</p>\n</figure>\n";
}

std::string link(const std::string& f) { return "<a href=\"" + html_escape(f) + "\">" + html_escape(f) + "</a>"; }

}  // namespace

std::string inline_svg(const std::string& svg, const std::string& prefix) {
  std::string s = svg;
  if (s.compare(0, 5, "<?xml") == 0) {
    const std::size_t e = s.find("?>");
    s.erase(0, e == std::string::npos ? 0 : e + 2);
    while (!s.empty() && (s[0] == '\n' || s[0] == '\r')) s.erase(0, 1);
  }
  std::string o;
  o.reserve(s.size() + s.size() / 8);
  const std::string keys[] = {"id=\"", "href=\"#", "url(#"};
  for (std::size_t i = 0; i < s.size();) {
    // Up to the next place a key may start (the keys' first letters) in one piece.
    const std::size_t next = std::min(s.find_first_of("ihu", i), s.size());
    o.append(s, i, next - i);
    i = next;
    if (i == s.size()) break;
    bool hit = false;
    for (const std::string& k : keys)
      if (s.compare(i, k.size(), k) == 0) {
        o += k + prefix + "-";
        i += k.size();
        hit = true;
        break;
      }
    if (!hit) o += s[i++];
  }
  return o;
}

std::string report_html(const report_data& d, const std::vector<std::string>& warnings, const report_svgs& svg) {
  const std::string name = html_escape(d.data_file);
  const std::string u = html_escape(unit_label(d.time_unit));
  std::string o = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Korvel report: " +
                  name + "</title>\n<style>" + style + "</style>\n</head>\n<body>\n";
  o += "<h1>Korvel report: " + name + "</h1>\n";
  o += "<p class=\"meta\">Run folder <b>" + html_escape(d.run_name) + "</b> &middot; data file <b>" + name +
       "</b> &middot; made " + html_escape(d.date) + " &middot; " + html_escape(d.version) + " &middot; status " +
       html_escape(d.status) + " &middot; lag and diffusion times in <b>" + u + "</b>" +
       (!d.data_unit.empty() && d.data_unit != d.time_unit
            ? " (converted from the data file's " + html_escape(unit_label(d.data_unit)) + ")"
            : std::string()) +
       "</p>\n";
  if (!d.source_note.empty()) o += "<p>" + html_escape(d.source_note) + "</p>\n";
  o += answer_section(d);

  o += "<h2>Warnings</h2>\n";
  if (warnings.empty()) {
    o += "<p class=\"ok\">No warnings: the fit, the grid and the amplitudes look as they should.</p>\n";
  } else {
    o += "<div class=\"warn\"><ul>\n";
    for (const std::string& w : warnings) o += "<li>" + html_escape(w) + "</li>\n";
    o += "</ul></div>\n";
  }

  o += "<h2>The cycles' reported distribution (the MEM procedure as specified by datkorve)</h2>\n"
       "<p>What the cycles that datkorve sets up reach: the distribution of one stored cycle. Quote the answer "
       "above. This distribution is the one to quote only when the procedure itself is what you report (to "
       "compare with runs made the same way), and then with a TEST below 0.1, where it lies near a true "
       "maximum-entropy solution.</p>\n<p>Reported: " + reported_cycle_name(d) +
       ", the stored cycle with the smallest chi-square, &chi;&sup2; per point <b>" + g4(reported_chi2(d)) + "</b>";
  if (d.test >= 0) o += ", TEST " + rprintf("%.2g", d.test);
  o += rprintf(", %d points in %d set%s.</p>\n", d.ntot, d.jx, d.jx == 1 ? "" : "s");
  o += rprintf("<p>&chi;&sup2; per point, here and in every table: the sum of ((measured &minus; model) / sd)&sup2; "
               "over the %d fitted points (in each set the points after its fit start, with sd above 0), divided "
               "by all %d points, as the run prints it. The point at a set's fit start has a residual but is not "
               "fitted.</p>\n",
               fitted_count(d), d.ntot);

  o += "<h2>Peaks</h2>\n<p>Source <i>reported</i>: the cycles' reported distribution above; <i>classic</i>: the "
       "classic maximum-entropy solution, averaged over the posterior of alpha, whose peaks follow the answer "
       "where it is decided.</p>\n" + peak_table(d);
  if (d.has_species) o += species_table(d);

  o += "<h2>Figures</h2>\n";
  o += figure(1, "fit", fit_title(d), svg.fit,
              "Measured G(t) &plusmn; sd and the model of the reported cycle; below, the weighted residuals "
              "(model &minus; measured) / sd, with &plusmn;2 dashed.");
  int next = 2;
  if (!svg.countrate.empty())
    o += figure(next++, "countrate", traces_title(d), svg.countrate,
                "Count rate of each photon file over the measurement (korvel-import's count-rate traces, beside "
                "the data file), in the colours of the fit; a cross-correlation's second channel dashed; the "
                "segments the cleaning left out in grey.");
  o += figure(next++, "distribution", distribution_title(d), svg.distribution,
              "Amplitude of every grid point of the reported distribution" +
                  std::string(d.has_classic ? ", the classic maximum-entropy solution (dashed)" : "") +
                  ", the peaks' centroids and the grid ends.");
  o += figure(next, "cycles", cycles_title(d), svg.cycles,
              "Chi-square per point and entropy of every cycle; filled: stored, ringed: reported.");

  o += "<h2>Cycles</h2>\n<p>Cycles are numbered in the order the run ran them, stored or not, as the console "
       "counts them (&ldquo;Cycle No.&rdquo;, &ldquo;Peaks of the reported cycle&rdquo;): this report and its "
       "files use that numbering throughout.</p>\n" +
       cycle_table(d);
  o += "<h2>Settings</h2>\n" + settings_table(d);

  o += "<h2>Files</h2>\n<ul>\n";
  const report_file_names files = report_files(!d.traces.empty());
  o += "<li>tables: ";
  for (std::size_t i = 0; i < files.tables.size(); ++i) o += (i ? ", " : "") + link(files.tables[i]);
  o += " (comma-separated, a header line of column names)</li>\n<li>summary: " + link("summary.json") + "</li>\n";
  o += "<li>figures: ";
  for (std::size_t i = 0; i < files.figures.size(); ++i) o += (i ? ", " : "") + link(files.figures[i]);
  o += "</li>\n";
  for (const std::string* f : {&d.result_file, &d.errors_file, &d.classic_file})
    if (!f->empty()) o += "<li>beside this folder: " + html_escape(*f) + "</li>\n";
  o += "</ul>\n</body>\n</html>\n";
  return o;
}
