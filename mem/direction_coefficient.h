// direction_coefficient: how far the MEM step moves along one direction of
// the diagonalised subspace. Along a unit direction the step uses the
// quadratic chi-square model C(x) = C0 + g x + lam x^2 / 2 and the entropy
// change r x - x^2 / 2; for an entropy weight alpha and a distance penalty
// beta the coefficient
//     x(alpha, beta) = (alpha r - g) / (lam + beta + alpha)
// maximises alpha (r x - x^2/2) - C(x) - beta x^2 / 2 (Skilling & Bryan,
// Mon. Not. R. Astr. Soc. 211 (1984) 111, sec. 3.4-3.5: alpha chosen to aim
// chi-square, beta to keep the step within the trust region).
//
// A point (alpha, beta) is acceptable when
//   cb = C0 + g xb + (lam + beta) xb^2 / 2 <= C0   (penalised model no rise)
//   c0 = C(x0) >= chi_aim, x0 = x(alpha, 0)       (no overshoot of the aim)
//   d2 = xb^2 <= sumf, xb = x(alpha, beta)         (step within the amplitudes)
// All quantities are 32-bit floats, computed in double and rounded where
// stored. The search walks alpha down from 10 times an estimate, narrowing its
// increment tenfold at every turn, and raises beta tenfold until a pass finds
// an acceptable point, then bisects beta back towards the last penalty
// without one.
#pragma once

//   c0start (C0)  in  chi-square at the start of the step (total)
//   g             in  chi-square slope along the direction (cdir)
//   r             in  entropy slope along the direction (sdir)
//   lam           in  chi-square curvature along the direction
//   sumf          in  sum of the amplitudes at the start of the step
// Returns the coefficient of the last acceptable point met in any pass, or 0
// when there is none. Prints nothing.
// Defined here where the quadratic model says nothing: lam not > 0 (no
// minimum), any input that is not finite, or a curvature so large that the
// search can reach (1e9 lam) leaves the float range: coefficient 0.
// Both loops end through their increment tests; a step that leaves alpha (or
// beta) unchanged in float arithmetic (the increment is below half the float
// spacing) ends its loop as an exhausted increment would: the loop would
// otherwise meet the same point forever.
float direction_coefficient(float c0start, float g, float r, float lam, float sumf);

// The same search, with what tests and diagnostics need to see.
struct dc_result {
  float x = 0.0f;       // the coefficient (as direction_coefficient)
  bool found = false;   // an acceptable point was met
  float alpha = 0.0f;   // alpha and beta of the point that gave x
  float beta = 0.0f;
  float chi_aim = 0.0f; // the aim
  float estimate = 0.0f;// the alpha estimate e
  long steps = 0;       // alpha steps made, over all passes
  int passes = 0;       // beta passes made
  bool stalled = false; // a loop ended because a step left alpha or beta unchanged
};
dc_result direction_search(float c0start, float g, float r, float lam, float sumf);

// The aim: C0 - 0.5 g^2 / lam, or 0.999 C0 when that is not below C0.
float direction_aim(float c0start, float g, float lam);

// The estimate of alpha: the largest of 1000 lam, 100 lam, 10 lam, ... at
// which C(x(e, 0)) <= chi_aim, or the first one below 1e-12.
float alpha_estimate(float c0start, float g, float r, float lam, float chi_aim);

// Search limits from the estimate e.
struct dc_limits {
  float alpha_start;  // 10 e
  float dalpha_min;   // e / 1000, clipped to [0.001, 0.1]
  float alpha_max;    // 100 alpha_start
  float beta_max;     // 100 alpha_max
  float dbeta;        // e
  float dbeta_min;    // e / 1000
};
dc_limits direction_limits(float e);
