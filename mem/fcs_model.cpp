#include "mem/fcs_model.h"

#include <cfloat>
#include <cmath>

namespace {

// A double rounded to float where it fits; 0 where it has no finite float
// value (infinite, not a number, or beyond FLT_MAX, whose conversion the
// language leaves undefined).
float finite_or_zero(double v) { return std::fabs(v) <= FLT_MAX ? static_cast<float>(v) : 0.0f; }

// amp / ((t/tau + 1) sqrt(t kstr kstr / tau + 1)), in double, stored as float.
float diffusion_term(double a, double t, double tau, double kstr) {
  // Lag 0: the kernel is 1 for every tau; for tau = 0 the formula would read
  // 0/0, and 1 is its limit. For tau != 0 this is exactly the formula's value.
  if (t == 0.0) return static_cast<float>(a);
  const double den = diffusion_denominator(t, tau, kstr);
  // tau = 0, t > 0 gives den = inf and the limit 0 by itself; a NaN or
  // non-positive den has no physical kernel.
  if (!(den > 0.0)) return 0.0f;
  return finite_or_zero(a / den);
}

// term ((1 - trip) + trip exp(-t/tautrip)), in double, stored as float.
float triplet_term(float term, double t, double trip, double tautrip) {
  // At lag 0 the decay is 1 whatever tautrip (also its limit for tautrip = 0,
  // where -t/tautrip reads 0/0); t > 0 with tautrip = 0 gives exp(-inf) = 0.
  const double decay = (t == 0.0) ? 1.0 : std::exp(-t / tautrip);
  return finite_or_zero(static_cast<double>(term) * ((1.0 - trip) + trip * decay));
}

}  // namespace

double diffusion_denominator(double t, double tau, double kstr) {
  return (t / tau + 1.0) * std::sqrt(t * kstr * kstr / tau + 1.0);
}

float fcs_term(float amp, double t, double tau, const fcs_constants& model) {
  float term = diffusion_term(amp, t, tau, model.kstr);
  if (model.trip != 0.0f) term = triplet_term(term, t, model.trip, model.tautrip);
  return term;
}

void fcs_model(const fvec& time, int jx, int ma, const i16vec& npts, const fvec& amp, const fvec& tau,
               fvec& calc, fmat& resp, const fcs_constants& model) {
  int f = 0;  // global point number
  for (int i = 1; i <= jx; ++i) {
    for (int j = 1; j <= npts[i]; ++j) {
      ++f;
      float sum = 0.0f;  // 32-bit running sum over the grid, in grid order
      if (j == 1) {
        for (int k = 1; k <= ma; ++k) {
          sum += amp[k];
          resp[k][f] = 1.0f;
        }
        calc[f] = sum;
        continue;
      }
      const double t = time[j];
      for (int k = 1; k <= ma; ++k) {
        const float term = fcs_term(amp[k], t, tau[k], model);
        sum += term;
        resp[k][f] = amp[k] != 0.0f ? static_cast<float>(static_cast<double>(term) / amp[k]) : 0.0f;
      }
      calc[f] = sum;
    }
  }
}
