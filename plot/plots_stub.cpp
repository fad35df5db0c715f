// Placeholder plots until the screen exists: they draw nothing and keep the
// key waits of the real ones.
#include "platform/console.h"
#include "plot/plot_data_preview.h"
#include "plot/plot_distribution.h"
#include "plot/plot_fit_residuals.h"

void plot_distribution(const char*, int, const fvec&, const fvec&, int) {}

void plot_fit_residuals(int, int, const ivec&, const fvec&, const fvec&, const fvec&, const fvec&,
                        const ivec&, const ivec&, int, const fvec&, const fvec&) {
  console_wait_key();
}

void plot_data_preview(int jx, int, const fmat&, const fmat&) {
  for (int i = 1; i <= jx; ++i) console_wait_key();
}
