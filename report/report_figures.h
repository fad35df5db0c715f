// report_figures: the report's figures, each drawn with PLplot at the printed
// size `s` into the files `stem` + the extension of every format
// (figure_style.h).
//
// fit           G(t) of every set on a logarithmic lag axis: the measured
//               points with their SDs as error bars (points outside the fit
//               in grey), the model as a line; below, sharing the lag axis,
//               the weighted residuals of the fitted points with 0 and +-2
//               marked; legend; title with the data file and the reported
//               cycle's chi-square per point.
// distribution  amplitude against diffusion time on a logarithmic axis: the
//               reported distribution, the classic solution when there is
//               one, each peak's centroid (+- its sd where errors exist),
//               the grid ends.
// cycles        chi-square per point and entropy of every cycle; stored
//               cycles filled, the reported one ringed.
// countrate     (only for sets correlated from photons) the count-rate
//               trace of every such set over the measurement's time, the
//               segments the cleaning left out in grey.
// Lags and grid values <= 0 have no place on a logarithmic axis and are
// left out of the drawing (not of the tables).
#pragma once

#include <string>

#include "report/figure_style.h"
#include "report/report_data.h"

void draw_fit_figure(const report_data& d, const std::string& stem, const figure_size& s);
void draw_distribution_figure(const report_data& d, const std::string& stem, const figure_size& s);
void draw_cycles_figure(const report_data& d, const std::string& stem, const figure_size& s);
void draw_traces_figure(const report_data& d, const std::string& stem, const figure_size& s);

// The figures' titles (also the captions of the page).
std::string fit_title(const report_data& d);
std::string distribution_title(const report_data& d);
std::string cycles_title(const report_data& d);
std::string traces_title(const report_data& d);
