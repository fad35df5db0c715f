// plot_distribution: the current amplitude distribution amp[1..ma] against
// log10 tau[1..ma] in a 300 x 300 box, redrawn while the iterations run.
//   title        in  the data file name, printed above the picture
//   ma           in  grid points, >= 1
//   tau[1..ma]   in  grid of diffusion times (ns on the axis label)
//   amp[1..ma]   in  amplitudes
//   leave        in  1: back to text mode (graphics_on off) after drawing;
//                    else the screen stays in graphics mode
// Switches to graphics only while graphics_on is off, then sets it. Prints
// the title, the tau range and the amplitude range on the console.
// Box: screen (80, 50)-(379, 349); the curve runs from the box's bottom left
// corner through grid points 2..ma-1 (the first and last are not drawn),
// then the zero line. Guards (plot_range.h): a grid value of 0 or below is
// not drawn, and the axis runs from the first to the last positive grid
// value; a zero-width axis puts every point at its start; an amplitude that
// is not a number is not drawn.
#pragma once

#include "numeric/arrays.h"

void plot_distribution(const char* title, int ma, const fvec& tau, const fvec& amp, int leave);
