/*
 * Fills the grid in the chosen spacing, then prints it from the stored floats.
 */
#include "run/tau_grid.h"

#include <cmath>

#include "platform/console.h"
#include "run/run_messages.h"

void build_tau_grid(int ma, int spacing, float taumin, float taumax, fvec& tau) {
  // The print loop reads tau[i - 1] from i = 1 on.
  tau[0] = 0.0f;
  const double steps = ma - 1;
  if (spacing == 0) {
    const double lo = std::log10(static_cast<double>(taumin));
    const double hi = std::log10(static_cast<double>(taumax));
    for (int i = 1; i <= ma; ++i) {
      // With taumin 1e-6, taumax 1e-2 and ma 5, i = 3 gives x = 2 * 4 / 4 - 6 = -4, so tau is
      // 1e-4.
      const float x = static_cast<float>((i - 1) * (hi - lo) / steps + lo);
      tau[i] = static_cast<float>(std::pow(10.0, static_cast<double>(x)));
    }
  } else {
    for (int i = 1; i <= ma; ++i)
      tau[i] = static_cast<float>((i - 1) * (static_cast<double>(taumax) - taumin) / steps + taumin);
  }
  for (int i = 1; i <= ma; ++i)
    console_printf(run_msg::grid_line, i, static_cast<double>(tau[i]),
                   static_cast<double>(tau[i - 1]));
}
