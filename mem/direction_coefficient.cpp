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

  float dalpha_min = lim.dalpha_min;  // carries over between passes
  float beta = 0.0f, beta_prev = 0.0f;
  float dbeta = lim.dbeta, dbeta_min = lim.dbeta_min;
  bool beta_refining = false, beta_done = false;
  float x = 0.0f;

  do {
    ++res.passes;
    const float beta_in = beta;
    float alpha = lim.alpha_start;
    float alpha_prev = alpha;
    float dalpha = alpha / tenfold;
    bool found = false, just_accepted = false, seen_high = false, dmin_raised = false, alpha_done = false;
    do {
      ++res.steps;
      const float alpha_in = alpha;
      const point p = evaluate(c0start, g, r, lam, alpha, beta);
      if (p.cb > c0start) {  // A: the penalised model rises
        alpha_prev = alpha;
        seen_high = true;
        alpha = alpha - dalpha;
        if (alpha <= 0.0f) {
          alpha = alpha_prev;
          dalpha = dalpha / tenfold;
          alpha = alpha - dalpha;
          if (dalpha <= dalpha_min) alpha_done = true;
        }
      } else if (p.c0 < chi_aim) {  // B: overshoot of the aim
        if (just_accepted) {
          alpha = alpha_prev;
          dalpha = dalpha / tenfold;
          if (dalpha < dalpha_min) alpha_done = true;
          just_accepted = false;
        } else {
          if (!seen_high) {
            alpha = tenfold * alpha;
            dalpha = tenfold * dalpha;
          } else {
            alpha = alpha + dalpha;
            if (static_cast<double>(alpha_prev) - alpha <= dalpha / 2.0) {
              dalpha = dalpha / tenfold;
              if (dalpha < dalpha_min) alpha_done = true;
            }
          }
          if (alpha > lim.alpha_max) alpha_done = true;
        }
      } else if (p.d2 > sumf) {  // C1: the step is too long
        seen_high = true;
        alpha = alpha + dalpha;
        dalpha = dalpha / tenfold;
        if (dalpha < dalpha_min) alpha_done = true;
        alpha_prev = alpha;
      } else {  // C2: acceptable
        seen_high = true;
        x = p.xb;
        found = true;
        res.found = true;
        res.alpha = alpha;
        res.beta = beta;
        alpha_prev = alpha;
        alpha = alpha - dalpha;
        just_accepted = true;
        if (alpha > 0.0f) {
          if (!dmin_raised) {
            dmin_raised = true;
            dalpha_min = std::max(dalpha_min, alpha / dmin_divisor);
          }
        } else {
          alpha = alpha_prev;
          dalpha = dalpha / tenfold;
          alpha = alpha - dalpha;
          if (dalpha < dalpha_min) alpha_done = true;
        }
      }
      // The increment vanished against alpha: the next step would meet the
      // same point in the same case and only shrink dalpha (or, in cases A
      // and C2 and in B past its half-step test, never end). Nothing the
      // pass keeps can change any more, so the increment counts as exhausted.
      if (alpha == alpha_in && !alpha_done) {
        alpha_done = true;
        res.stalled = true;
      }
    } while (!alpha_done);

    if (found) {
      if (beta == 0.0f) {
        beta_done = true;
      } else {
        if (!beta_refining) {
          dbeta_min = std::max(beta / refine_divisor, refine_floor);
          beta_refining = true;
        }
        beta = beta_prev;
        dbeta = dbeta / 2.0f;
        if (dbeta <= dbeta_min) beta_done = true;
        beta = beta + dbeta;
      }
    } else if (beta == 0.0f) {
      beta_prev = 0.0f;
      beta = dbeta;
    } else {
      beta_prev = beta;
      dbeta = beta;
      beta = tenfold * beta;
      if (beta > lim.beta_max) beta_done = true;
    }
    // Likewise for beta: a pass at the same penalty can only repeat itself.
    if (beta == beta_in && !beta_done) {
      beta_done = true;
      res.stalled = true;
    }
  } while (!beta_done);

  res.x = x;
  return res;
}

float direction_coefficient(float c0start, float g, float r, float lam, float sumf) {
  return direction_search(c0start, g, r, lam, sumf).x;
}
