#include "mem/direction_coefficient.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

constexpr double aim_share = 0.5;          // the aim is C0 - 0.5 g^2 / lam
constexpr double fallback_aim = 0.999;     // aim when that is not below C0
constexpr double estimate_start = 10000;   // estimate of alpha starts from 10000 lam
constexpr double estimate_floor = 1e-12;   // and stops below this
constexpr float tenfold = 10.0f;           // alpha_start = 10 e, dalpha = alpha/10, ...
constexpr float dmin_divisor = 1000.0f;    // dalpha_min, dbeta_min = e / 1000
constexpr double dmin_low = 0.001;         // clip of the first dalpha_min
constexpr double dmin_high = 0.1;
constexpr float limit_factor = 100.0f;     // alpha_max = 100 alpha_start, beta_max = 100 alpha_max
constexpr float refine_divisor = 100.0f;   // dbeta_min = beta / 100 on refinement
constexpr float refine_floor = 1.0f;       // ... but at least 1
// Largest multiple of lam the search can reach: beta up to 10 beta_max =
// 1e5 e with e <= 1000 lam. Beyond the float range the limit tests fail.
constexpr double search_reach = 1e9;

// The models at one (alpha, beta).
struct point {
  float x0, c0, xb, cb, d2;
};

point evaluate(double c0s, double g, double r, double lam, double alpha, double beta) {
  point p;
  p.x0 = static_cast<float>((alpha * r - g) / (lam + alpha));
  const double x0 = p.x0;
  p.c0 = static_cast<float>(c0s + g * x0 + 0.5 * lam * x0 * x0);
  p.xb = static_cast<float>((alpha * r - g) / (lam + beta + alpha));
  const double xb = p.xb;
  p.cb = static_cast<float>(c0s + g * xb + 0.5 * (lam + beta) * xb * xb);
  p.d2 = p.xb * p.xb;  // one float product
  return p;
}

// What one pass over alpha (at a fixed beta) carries from step to step.
struct alpha_pass {
  float alpha, alpha_prev, dalpha;
  bool found = false;          // an acceptable point was met in this pass
  bool just_accepted = false;  // the last step was one
  bool seen_high = false;      // a step has met case A, C1 or C2
  bool dmin_raised = false;    // dalpha_min was raised from the first acceptance
  bool done = false;
};

// The inputs of a search that no step changes.
struct search_model {
  float c0start, g, r, lam, sumf, chi_aim;
};

// A: the penalised model rises: alpha down by dalpha; where that reaches 0,
// back and down by a tenth of it.
void step_rise(alpha_pass& s, float dalpha_min) {
  s.alpha_prev = s.alpha;
  s.seen_high = true;
  s.alpha = s.alpha - s.dalpha;
  if (s.alpha <= 0.0f) {
    s.alpha = s.alpha_prev;
    s.dalpha = s.dalpha / tenfold;
    s.alpha = s.alpha - s.dalpha;
    if (s.dalpha <= dalpha_min) s.done = true;
  }
}

// B: overshoot of the aim. Right after an acceptance, back to it with a
// tenth of the increment; before any rise, alpha and dalpha tenfold;
// otherwise alpha up by dalpha.
void step_overshoot(alpha_pass& s, float dalpha_min, float alpha_max) {
  if (s.just_accepted) {
    s.alpha = s.alpha_prev;
    s.dalpha = s.dalpha / tenfold;
    if (s.dalpha < dalpha_min) s.done = true;
    s.just_accepted = false;
    return;
  }
  if (!s.seen_high) {
    s.alpha = tenfold * s.alpha;
    s.dalpha = tenfold * s.dalpha;
  } else {
    s.alpha = s.alpha + s.dalpha;
    if (static_cast<double>(s.alpha_prev) - s.alpha <= s.dalpha / 2.0) {
      s.dalpha = s.dalpha / tenfold;
      if (s.dalpha < dalpha_min) s.done = true;
    }
  }
  if (s.alpha > alpha_max) s.done = true;
}

// C1: the step is too long: alpha up by dalpha, the increment a tenth.
void step_too_long(alpha_pass& s, float dalpha_min) {
  s.seen_high = true;
  s.alpha = s.alpha + s.dalpha;
  s.dalpha = s.dalpha / tenfold;
  if (s.dalpha < dalpha_min) s.done = true;
  s.alpha_prev = s.alpha;
}

// C2: acceptable: alpha down by dalpha, to try a smaller entropy weight.
// The first acceptance of a pass raises dalpha_min to at least a thousandth
// of the alpha it moves to.
void step_accept(alpha_pass& s, float& dalpha_min) {
  s.seen_high = true;
  s.found = true;
  s.alpha_prev = s.alpha;
  s.alpha = s.alpha - s.dalpha;
  s.just_accepted = true;
  if (s.alpha > 0.0f) {
    if (!s.dmin_raised) {
      s.dmin_raised = true;
      dalpha_min = std::max(dalpha_min, s.alpha / dmin_divisor);
    }
  } else {
    s.alpha = s.alpha_prev;
    s.dalpha = s.dalpha / tenfold;
    s.alpha = s.alpha - s.dalpha;
    if (s.dalpha < dalpha_min) s.done = true;
  }
}

// One pass over alpha at the penalty beta, from alpha_start; dalpha_min
// carries over between passes. Every acceptable point met sets res.x,
// res.alpha and res.beta (the last one counts). True when there was one.
bool search_alpha(const search_model& m, const dc_limits& lim, float beta, float& dalpha_min, dc_result& res) {
  alpha_pass s;
  s.alpha = lim.alpha_start;
  s.alpha_prev = s.alpha;
  s.dalpha = s.alpha / tenfold;
  do {
    ++res.steps;
    const float alpha_in = s.alpha;
    const point p = evaluate(m.c0start, m.g, m.r, m.lam, s.alpha, beta);
    if (p.cb > m.c0start) {
      step_rise(s, dalpha_min);
    } else if (p.c0 < m.chi_aim) {
      step_overshoot(s, dalpha_min, lim.alpha_max);
    } else if (p.d2 > m.sumf) {
      step_too_long(s, dalpha_min);
    } else {
      res.x = p.xb;
      res.found = true;
      res.alpha = s.alpha;
      res.beta = beta;
      step_accept(s, dalpha_min);
    }
    // The increment vanished against alpha: the next step would meet the
    // same point in the same case and only shrink dalpha (or, in cases A
    // and C2 and in B past its half-step test, never end). Nothing the
    // pass keeps can change any more, so the increment counts as exhausted.
    if (s.alpha == alpha_in && !s.done) {
      s.done = true;
      res.stalled = true;
    }
  } while (!s.done);
  return s.found;
}

// The penalty from pass to pass.
struct beta_walk {
  float beta = 0.0f, beta_prev = 0.0f;  // beta_prev: the last penalty without an acceptable point
  float dbeta, dbeta_min;
  bool refining = false, done = false;
};

// The next beta after a pass: without an acceptable point beta rises (to
// dbeta from 0, then tenfold up to beta_max); with one at beta 0 the search
// ends, otherwise beta is bisected back towards beta_prev.
void next_beta(beta_walk& b, bool found, float beta_max) {
  if (found) {
    if (b.beta == 0.0f) {
      b.done = true;
      return;
    }
    if (!b.refining) {
      b.dbeta_min = std::max(b.beta / refine_divisor, refine_floor);
      b.refining = true;
    }
    b.beta = b.beta_prev;
    b.dbeta = b.dbeta / 2.0f;
    if (b.dbeta <= b.dbeta_min) b.done = true;
    b.beta = b.beta + b.dbeta;
  } else if (b.beta == 0.0f) {
    b.beta_prev = 0.0f;
    b.beta = b.dbeta;
  } else {
    b.beta_prev = b.beta;
    b.dbeta = b.beta;
    b.beta = tenfold * b.beta;
    if (b.beta > beta_max) b.done = true;
  }
}

}  // namespace

float direction_aim(float c0start, float g, float lam) {
  const double gd = g;
  float chi_aim = static_cast<float>(c0start - aim_share * gd * gd / lam);
  if (!(chi_aim < c0start)) chi_aim = static_cast<float>(fallback_aim * c0start);
  return chi_aim;
}

float alpha_estimate(float c0start, float g, float r, float lam, float chi_aim) {
  float e = static_cast<float>(estimate_start * lam);
  float c0;
  do {
    e = e / tenfold;
    if (e >= estimate_floor)
      c0 = evaluate(c0start, g, r, lam, e, 0.0).c0;
    else
      c0 = chi_aim;
  } while (!(c0 <= chi_aim));
  return e;
}

dc_limits direction_limits(float e) {
  dc_limits l;
  l.alpha_start = tenfold * e;
  l.dalpha_min = e / dmin_divisor;
  if (l.dalpha_min < dmin_low) l.dalpha_min = static_cast<float>(dmin_low);
  if (l.dalpha_min > dmin_high) l.dalpha_min = static_cast<float>(dmin_high);
  l.alpha_max = limit_factor * l.alpha_start;
  l.beta_max = limit_factor * l.alpha_max;
  l.dbeta = e;
  l.dbeta_min = e / dmin_divisor;
  return l;
}

dc_result direction_search(float c0start, float g, float r, float lam, float sumf) {
  dc_result res;
  // No minimum of the model, or nothing finite to search with: coefficient 0.
  if (!(lam > 0.0f) || !std::isfinite(lam) || !std::isfinite(c0start) || !std::isfinite(g) ||
      !std::isfinite(r))
    return res;
  if (!(search_reach * lam <= FLT_MAX)) return res;

  const float chi_aim = direction_aim(c0start, g, lam);
  const float e = alpha_estimate(c0start, g, r, lam, chi_aim);
  const dc_limits lim = direction_limits(e);
  res.chi_aim = chi_aim;
  res.estimate = e;

  const search_model m{c0start, g, r, lam, sumf, chi_aim};
  float dalpha_min = lim.dalpha_min;
  beta_walk b;
  b.dbeta = lim.dbeta;
  b.dbeta_min = lim.dbeta_min;
  do {
    ++res.passes;
    const float beta_in = b.beta;
    next_beta(b, search_alpha(m, lim, b.beta, dalpha_min, res), lim.beta_max);
    // Likewise for beta: a pass at the same penalty can only repeat itself.
    if (b.beta == beta_in && !b.done) {
      b.done = true;
      res.stalled = true;
    }
  } while (!b.done);
  return res;
}

float direction_coefficient(float c0start, float g, float r, float lam, float sumf) {
  return direction_search(c0start, g, r, lam, sumf).x;
}
