#include "import/curve_groups.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analysis/species_fit.h"
#include "import/number_text.h"

namespace {

set_summary summarise(const curve& s, int first, int last, double kstr) {
  set_summary out;
  int n = 0;
  for (int i = first + 1; i <= last; ++i)
    if (s.sd[i] > 0.0) ++n;
  if (n < 3) return out;
  species_points sp;
  sp.n = n;
  sp.t = dvector(1, n);
  sp.d = dvector(1, n);
  sp.w = dvector(1, n);
  int at = 0;
  for (int i = first + 1; i <= last; ++i)
    if (s.sd[i] > 0.0) {
      ++at;
      sp.t[at] = s.t[i];
      sp.d[at] = s.g[i];
      sp.w[at] = 1.0 / (s.sd[i] * s.sd[i]);
    }
  sp.model = fcs_constants{static_cast<float>(kstr), 0.0f, 1.0f};
  sp.xlo = std::log10(s.t[first + 1]);
  sp.xhi = std::log10(s.t[last]);
  if (!(sp.xhi > sp.xlo)) return out;
  species_quadrature(sp);
  species_fit f;
  fit_species_model(sp, species_model::one_species, f);
  if (!f.fitted) return out;
  const double widen = std::sqrt(std::max(1.0, f.chisq / std::max(1, n - f.k)));
  out.a = f.p[0];
  out.a_sd = f.sd[0] * widen;
  out.x = f.p[1];
  out.x_sd = f.sd[1] * widen;
  // A curve that is no decay at all (flat, negative) can leave numbers that say nothing.
  out.fitted = std::isfinite(out.a) && std::isfinite(out.a_sd) && std::isfinite(out.x) && std::isfinite(out.x_sd);
  return out;
}

bool agree(const set_summary& u, const set_summary& v) {
  if (!u.fitted || !v.fitted) return true;
  return std::fabs(u.a - v.a) <= group_z * std::hypot(u.a_sd, v.a_sd) &&
         std::fabs(u.x - v.x) <= group_z * std::hypot(u.x_sd, v.x_sd);
}

std::string summary_text(const set_summary& s) {
  if (!s.fitted) return "no one-species fit";
  char b[96];
  std::snprintf(b, sizeof b, "amplitude %.4g +- %.2g, diffusion time %s (log10 +- %.3f)", s.a, s.a_sd,
                lag_text(std::pow(10.0, s.x)).c_str(), s.x_sd);
  return b;
}

}  // namespace

void group_curves(const std::vector<curve>& sets, const std::vector<std::string>& names,
                  const std::vector<int>& rows_usable, int first, int last, double kstr, curve_grouping& out) {
  out = curve_grouping();
  const std::size_t n = sets.size();
  for (const curve& s : sets) out.sets.push_back(summarise(s, first, last, kstr));
  out.group.assign(n, -1);
  for (std::size_t k = 0; k < n; ++k) {
    if (out.group[k] >= 0) continue;
    out.group[k] = out.groups;
    for (std::size_t j = k + 1; j < n; ++j)
      if (out.group[j] < 0 && agree(out.sets[k], out.sets[j])) out.group[j] = out.groups;
    ++out.groups;
  }
  if (out.groups <= 1) return;
  std::vector<int> members(static_cast<std::size_t>(out.groups), 0), rows(static_cast<std::size_t>(out.groups), 0);
  for (std::size_t k = 0; k < n; ++k) {
    ++members[static_cast<std::size_t>(out.group[k])];
    rows[static_cast<std::size_t>(out.group[k])] += rows_usable[k];
  }
  for (int g = 1; g < out.groups; ++g) {
    const auto u = static_cast<std::size_t>(g), b = static_cast<std::size_t>(out.kept);
    if (members[u] > members[b] || (members[u] == members[b] && rows[u] > rows[b])) out.kept = g;
  }

  std::vector<std::string>& rep = out.report;
  rep.push_back("  The curves do not belong in one run: fitted alone with one species, they differ by more than " +
                number_text(group_z) + " SDs in amplitude or diffusion time, and korvel would fit one distribution to all "
                "of them. They fall into " + std::to_string(out.groups) + " groups:");
  for (std::size_t k = 0; k < n; ++k)
    rep.push_back("    group " + std::to_string(out.group[k] + 1) + ": " + names[k] + ": " + summary_text(out.sets[k]));
  const auto kept = static_cast<std::size_t>(out.kept);
  rep.push_back("  Kept: group " + std::to_string(out.kept + 1) + ", the most complete (" +
                std::to_string(members[kept]) + (members[kept] == 1 ? " curve" : " curves") + " with " +
                std::to_string(rows[kept]) + " usable rows: the most curves, then the most rows after their bad "
                "first lags, then the first listed). Import another group with --curves; repeats of one curve "
                "(same name) go into one run as their mean with --average.");
}
