// plot_fit_residuals: one stored cycle on one screen: measured points and
// model curve, weighted residuals, amplitude distribution, under the banner;
// waits for a key and ends in text mode (graphics_on off). Always switches
// to graphics first (which clears the screen).
//   jx                 in  data sets, >= 1
//   ntot               in  points of all sets, sum of npts
//   npts[1..jx]        in  points per set (sets laid end to end in time, expt, ...)
//   time[1..ntot]      in  lag times; set g's point p is drawn at time[p]: every
//                          set on the common time axis of the model
//   expt, calc[1..ntot] in measured and model values
//   res[1..ntot]       in  weighted residuals (model minus measurement, in sigma)
//   first[1..jx], fitstart[1..jx]  in  per set: position the model curve and
//                          the residual line start at, and the working fit
//                          start (positions before it are moved through)
//   ma, tau[1..ma], amp[1..ma]     in  the distribution
// Panels (screen pixels, top left, w x h): data (0, 20) 300 x 300, residuals
// (0, 340) 300 x 100, distribution (300, 20) 250 x 300; drawing is clipped to
// the viewport (0, 0)-(599, 449) only.
// Console: "\n Error in line 65 yex[i]=%f" and a key wait for every time of 0
// or below; " %d points cannot be Plotted.\nOnly %d points plotted." when
// ntot > 520, and then only global points 1..520 are drawn in the data and
// residual panels (the scales still come from all points).
// Several sets: every set's measured points and model curve are drawn once,
// each from its own first and fitstart, in the same colours; the messages and
// the key wait come once. Guards: see plot_range.h (a time of 0 or below has
// no place on the axis and its point is not drawn; the curves pass over it).
#pragma once

#include "numeric/arrays.h"

void plot_fit_residuals(int jx, int ntot, const i16vec& npts, const fvec& time, const fvec& expt,
                        const fvec& calc, const fvec& res, const i16vec& first, const i16vec& fitstart,
                        int ma, const fvec& tau, const fvec& amp);
