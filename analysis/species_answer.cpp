#include "analysis/species_answer.h"

#include <gsl/gsl_cdf.h>

#include <algorithm>
#include <cmath>
#include <limits>

void model_reading(const species_points& sp, const species_fit& f, answer_reading& out, double fast_x) {
  out = answer_reading{};
  out.model = f.model;
  out.probability = f.probability;
  out.chisq = f.chisq;
  out.k = f.k;
  const int nc = model_components(f.model), per = component_parameters(f.model);
  for (int c = 0; c < nc; ++c) {
    answer_population pop;
    const int a = c * per;
    pop.x = f.p[static_cast<std::size_t>(a + 1)];
    pop.x_sd = f.sd[static_cast<std::size_t>(a + 1)];
    component_fraction(f, c, pop.fraction, pop.fraction_sd);
    if (per == 3) {
      pop.kind = population_kind::broad;
      pop.width = f.p[static_cast<std::size_t>(a + 2)];
      pop.width_sd = f.sd[static_cast<std::size_t>(a + 2)];
    }
    if (pop.x < sp.xlo || pop.x > sp.xhi) {
      pop.kind = pop.x < sp.xlo ? population_kind::edge_fast : population_kind::edge_slow;
      out.edges.push_back(pop);
    } else if (pop.x < fast_x) {
      pop.kind = population_kind::photophysics;
      pop.width = pop.width_sd = 0;
      out.edges.push_back(pop);
    } else {
      out.populations.push_back(pop);
    }
  }
}

double reading_separation(const species_points& sp, species_model lead, const species_fit& alt, bool lead_triplet) {
  if (sp.n <= 0 || !alt.fitted) return std::numeric_limits<double>::quiet_NaN();
  // Each model as it was counted: with the fitted triplet factor where its
  // fit holds one (the count's priors of that factor are sp's).
  species_points s = sp;
  s.fitted_triplet = alt.triplet;
  model_curve(s, alt.model, alt.p.data(), s.d);
  s.fitted_triplet = lead_triplet;
  species_fit f;
  fit_species_model(s, lead, f);
  return f.fitted ? f.chisq : std::numeric_limits<double>::quiet_NaN();
}

// Were alt true, the chi-square lead leaves would exceed alt's by about
// lambda + dk (the separation and the extra parameters' share of the noise)
// with an sd of sqrt(4 lambda + 2 |dk|) (the cross term of the noise with
// the curves' difference, and the parameters' chi-square): the data
// exclude alt where the gain they show falls exclusion_z sd short of that.
bool reading_excluded(const answer_reading& lead, const answer_reading& alt) {
  return reading_excluded(lead, alt, alt.separation);
}

bool reading_excluded(const answer_reading& lead, const answer_reading& alt, double lambda) {
  if (!(lambda >= 0)) return false;
  const double dk = alt.k - lead.k;
  const double shown = lead.chisq - alt.chisq;  // what the data gained by the alternative
  const double expect = lambda + dk, spread = std::sqrt(4 * lambda + 2 * std::fabs(dk));
  return shown < expect - exclusion_z * spread;
}

namespace {

// The most probable number of populations inside the grid (by the readings'
// probabilities together), and its most probable reading.
void most_probable_number(const species_answer& a, int& count, double& probability, int& reading) {
  double by_count[species_max_parameters + 1] = {};
  for (const answer_reading& r : a.readings) by_count[r.populations.size()] += r.probability;
  count = 0;
  for (int c = 0; c <= species_max_parameters; ++c)
    if (by_count[c] > by_count[count]) count = c;
  probability = by_count[count];
  reading = 0;
  for (std::size_t i = 0; i < a.readings.size(); ++i)
    if (static_cast<int>(a.readings[i].populations.size()) == count) {
      reading = static_cast<int>(i);
      break;
    }
}

bool rival(const answer_reading& r, int count) {
  return static_cast<int>(r.populations.size()) != count && r.probability >= check_floor;
}

int first_reading_of(const species_answer& a, int count) {
  for (std::size_t i = 0; i < a.readings.size(); ++i)
    if (static_cast<int>(a.readings[i].populations.size()) == count) return static_cast<int>(i);
  return -1;
}

// The last reading of more components than reading held whose chi-square
// is lower by more than the likelihood-ratio test allows; 0: none.
int richer_than(const species_answer& a, int held) {
  const answer_reading& h = a.readings[static_cast<std::size_t>(held)];
  const std::size_t components = h.populations.size() + h.edges.size();
  int richer = 0;
  for (std::size_t i = 0; i < a.readings.size(); ++i) {
    const answer_reading& r = a.readings[i];
    const int extra = r.k - h.k;
    if (r.populations.size() + r.edges.size() > components && extra > 0 &&
        h.chisq - r.chisq > gsl_cdf_chisq_Qinv(richer_level, extra))
      richer = static_cast<int>(i);
  }
  return richer;
}

// The number of the rivals the most probable number left open, where they
// are all of one number; -1 otherwise.
int open_number(const species_answer& a) {
  int number = -1;
  for (const answer_reading& r : a.readings) {
    if (!rival(r, a.count) || r.excluded) continue;
    const int n = static_cast<int>(r.populations.size());
    if (number >= 0 && n != number) return -1;
    number = n;
  }
  return number;
}

// The number the open rivals share decided instead, where its reading
// excludes every reading of another number and no richer fit beats it.
void decide_the_other_way(species_answer& a) {
  const int number = open_number(a);
  if (number < 0) return;
  const int held = first_reading_of(a, number);
  if (richer_than(a, held) > 0) return;
  double p = 0;
  for (const answer_reading& r : a.readings) {
    if (static_cast<int>(r.populations.size()) == number)
      p += r.probability;
    else if (r.probability >= check_floor && !reading_excluded(a.readings[static_cast<std::size_t>(held)], r, r.back_separation))
      return;
  }
  for (answer_reading& r : a.readings) r.excluded = rival(r, number);
  a.count = number, a.count_probability = p, a.count_reading = held;
  a.edges = a.readings[static_cast<std::size_t>(held)].edges;
  a.count_decided = a.count_by_exclusion = true;
  a.open_readings = false;
}

}  // namespace

void answer_readings(const species_points& sp, const species_count& sc, species_answer& out, double fast_x) {
  out = species_answer{};
  for (const species_fit& f : sc.fits)
    if (f.counted) {
      answer_reading r;
      model_reading(sp, f, r, fast_x);
      out.readings.push_back(r);
    }
  std::stable_sort(out.readings.begin(), out.readings.end(),
                   [](const answer_reading& a, const answer_reading& b) { return a.probability > b.probability; });
}

void decide_readings(species_answer& out) {
  const int n = static_cast<int>(out.readings.size());
  out.any = n > 0;
  if (!out.any) return;
  out.count_decided = out.count_by_exclusion = out.open_readings = false;
  for (answer_reading& r : out.readings) r.excluded = false;
  out.edges = out.readings[0].edges;
  most_probable_number(out, out.count, out.count_probability, out.count_reading);
  const answer_reading& lead = out.readings[0];
  const int richer = richer_than(out, 0);  // the last reading that fits significantly better
  out.richer_fits = richer > 0;
  const answer_reading& held = out.readings[static_cast<std::size_t>(out.count_reading)];
  int open = 0;  // the last rival the data do not exclude
  for (int i = 0; i < n; ++i) {
    answer_reading& r = out.readings[static_cast<std::size_t>(i)];
    if (!rival(r, out.count)) continue;
    r.excluded = reading_excluded(held, r);
    if (!r.excluded) out.open_readings = true, open = i;
  }
  out.count_decided = out.count_probability >= number_level && !out.richer_fits && !out.open_readings;
  if (!out.count_decided && out.open_readings) decide_the_other_way(out);
  out.decided = out.count_decided && out.count_reading == 0 && lead.probability >= answer_level;
  out.leading = 1;
  if (!out.decided) {
    out.leading = std::min(2, n);
    while (out.leading < n && out.readings[static_cast<std::size_t>(out.leading)].probability >= reading_level)
      ++out.leading;
    out.leading = std::max({out.leading, richer + 1, open + 1});
  }
}

void decide_answer(const species_points& sp, const species_count& sc, species_answer& out, double fast_x) {
  answer_readings(sp, sc, out, fast_x);
  if (out.readings.empty()) return;
  int count = 0, held = 0;
  double p = 0;
  most_probable_number(out, count, p, held);
  const species_fit& held_fit = sc.fits[static_cast<std::size_t>(out.readings[static_cast<std::size_t>(held)].model)];
  for (answer_reading& r : out.readings)
    if (rival(r, count))
      r.separation =
          reading_separation(sp, held_fit.model, sc.fits[static_cast<std::size_t>(r.model)], held_fit.triplet);
  decide_readings(out);
  const int other = out.count_decided ? -1 : open_number(out);
  if (other < 0) return;
  // The other way: the open number's model fitted to the curves of the rest.
  const species_model other_model = out.readings[static_cast<std::size_t>(first_reading_of(out, other))].model;
  for (answer_reading& r : out.readings)
    if (rival(r, other)) r.back_separation = reading_separation(sp, other_model, sc.fits[static_cast<std::size_t>(r.model)]);
  decide_readings(out);
}

namespace {
int edge_rank(population_kind k) {
  return k == population_kind::edge_fast ? 0 : k == population_kind::photophysics ? 1 : 2;
}
}  // namespace

void add_table_edges(const maxent_stats& st, species_answer& a) {
  const double none = std::numeric_limits<double>::quiet_NaN();
  for (int r = 1; r <= st.npeaks; ++r) {
    const peak_kind k = st.peaks[r].kind;
    if (k != peak_kind::edge_fast && k != peak_kind::edge_slow) continue;
    const population_kind side = k == peak_kind::edge_fast ? population_kind::edge_fast : population_kind::edge_slow;
    // A dark state the fits place is the fast edge row's mass as well.
    bool have = false;
    for (const answer_population& e : a.edges)
      have = have || e.kind == side || (side == population_kind::edge_fast && e.kind == population_kind::photophysics);
    if (have) continue;
    answer_population e;
    e.kind = side;
    e.estimated = false;
    e.x = e.x_sd = none;
    e.fraction = st.peaks[r].fraction;
    e.fraction_sd = st.alpha_found ? st.peaks[r].fraction_sd : none;
    a.edges.push_back(e);
  }
  std::stable_sort(a.edges.begin(), a.edges.end(), [](const answer_population& p, const answer_population& q) {
    return edge_rank(p.kind) < edge_rank(q.kind);
  });
}

const std::vector<answer_population>* answer_populations(const species_answer& a) {
  if (!a.any || !a.count_decided || a.count == 0) return nullptr;
  return &a.readings[static_cast<std::size_t>(a.count_reading)].populations;
}
