// species_answer: the run's one answer to "how many populations, of what
// kind, where", from the species count (species_fit.h), which every table
// and file of the run then follows.
//
// The rule. Of the counted models (fits inside their priors, not on a
// bound, every sd within its prior's width), the readings are grouped by
// their number of populations inside the grid. The most probable number is
// decided where it holds at least number_level and the data exclude every
// reading of another number of probability at least check_floor; the tables
// then follow the most probable reading of that number, and its model is
// decided where it holds answer_level as well. Otherwise the run is
// undecided and the answer names the readings of probability at least
// reading_level (the two most probable at least) and every reading left
// open, each with its numbers.
//
// Exclusion is a test on the data, not on the Laplace probabilities alone,
// which are overconfident where two readings lie close: between one broad
// population and two species a factor ~5 apart whose curves differ by a
// chi-square of 1-2 on the run's SD, the evidence's Occam factor gave 0.95
// and more to the wrong one in 35-40 of 100 draws. The separation lambda of
// a rival reading (reading_separation: the held model fitted to the rival's
// noise-free curve) says what the data would show were the rival true; a
// rival is excluded where the data show clearly less (reading_excluded).
// Readings of tiny probability are not tested: a richer model fitted to
// the noise of a simpler truth lies as close to it as the noise allows and
// could never be excluded, but the evidence already puts it below
// check_floor. The levels were chosen on the bench generators' tuning
// seeds (bench/README.md).
//
// The test is also run the other way. Where the most probable number
// leaves readings of one other number open, that number is decided instead
// if its most probable reading excludes every reading of the others
// (back_separation: its model fitted to their noise-free curves) and no
// richer fit beats it: the Occam factor can rank a broad population first
// where two species fit far better and the broad curve is one two species
// would mimic, and then the data rule out the broad reading and not the
// two. The kind is then not decided (the model's probability is below the
// leading one's).
//
// A simpler answer is not decided while a counted model of more components
// fits significantly better: its chi-square lower by more than the
// likelihood-ratio test allows at richer_level for its extra parameters
// (chi-square quantile; Bevington & Robinson, sec. 11.4).
//
// A model's populations are its components, in the order of x = log10 tau
// (or mu): a discrete species or a log-normal (broad) population. A
// component whose x lies beyond the grid's range [xlo, xhi] (within the
// prior's edge_reach) is not a population of the answer but an edge: fast
// below xlo, slow above xhi, with the fit's own estimate of where it lies.
// Fractions are amplitude shares with their sd (component_fraction).
// Edge rows of a peak table without a component beyond the grid join the
// edges with their fraction and no estimate (add_table_edges).
#pragma once

#include <limits>
#include <vector>

#include "analysis/maxent_stats.h"
#include "analysis/species_fit.h"

constexpr double answer_level = 0.95;
constexpr double reading_level = 0.05;
constexpr double richer_level = 0.05;  // of the likelihood-ratio test against a model of more components
constexpr double number_level = 0.5;    // a decided number is the more probable one, and ...
constexpr double exclusion_z = 2.0;     // ... its rivals of probability >= check_floor excluded at 2.3 % (one-sided)
constexpr double check_floor = 0.01;

// photophysics: a component inside the grid but faster than
// photophysics_limit in a run without a triplet term: most likely a dark
// state (triplet) or afterpulsing, named beside the edges and not counted.
enum class population_kind { species, broad, edge_fast, edge_slow, photophysics };

constexpr double photophysics_limit = 10e-6;  // s: a faster population without a triplet term is photophysics


struct answer_population {
  population_kind kind = population_kind::species;
  bool estimated = true;    // false: an edge row of a table alone, x and its sd unknown (NaN)
  double x = 0, x_sd = 0;   // log10 tau (the centroid of a log-normal: its mu)
  double fraction = 0, fraction_sd = 0;  // of the model's amplitude (edges from a table: of the table's area)
  double width = 0, width_sd = 0;        // broad: the log-normal's sd of log10 tau, decades; 0 otherwise
};

// One model's reading of the data.
struct answer_reading {
  species_model model = species_model::one_species;
  double probability = 0;
  double chisq = 0;
  int k = 0;                                   // parameters
  double separation = std::numeric_limits<double>::quiet_NaN();  // see reading_separation; NaN: not measured
  double back_separation = std::numeric_limits<double>::quiet_NaN();  // the same from the open number's reading
  bool excluded = false;                       // the data exclude this reading (reading_excluded)
  std::vector<answer_population> populations;  // species and broad, inside the grid, in order of x
  std::vector<answer_population> edges;        // beyond the grid's ends, and photophysics: fast first
};

struct species_answer {
  bool any = false;       // a model was counted; false: no answer (edges may still be named)
  bool decided = false;   // the number decided, readings[0] its reading, and it holds at least answer_level
  std::vector<answer_reading> readings;     // counted models by probability, most probable first
  int leading = 0;        // readings named when undecided (>= reading_level, at least 2 where there are 2)
  int count = 0;          // populations inside the grid of the most probable number
  double count_probability = 0;  // the readings of that number together
  bool count_decided = false;    // count_probability >= number_level, every rival excluded, no richer fit significantly better
                                 // (or decided the other way: count_by_exclusion)
  bool count_by_exclusion = false;  // the number decided is not the most probable one: its reading excludes every other
  bool richer_fits = false;      // a model of more components fits significantly better than the leading one
  bool open_readings = false;    // a reading of another number that the data do not exclude
  int count_reading = 0;  // the most probable reading of that number
  std::vector<answer_population> edges;     // the answer's edges: its reading's (readings[0], or count_reading of a
                                            // number decided the other way), and the tables' (add_table_edges)
};

// The reading of one counted fit (sp for the grid's range). A component
// inside the grid below fast_x (log10 tau of photophysics_limit in the
// run's unit; NaN: none, a run with a triplet term or of unknown unit) is
// photophysics.
void model_reading(const species_points& sp, const species_fit& f, answer_reading& out,
                   double fast_x = std::numeric_limits<double>::quiet_NaN());

// The answer from a count (as count_species left it); fast_x as model_reading.
void decide_answer(const species_points& sp, const species_count& sc, species_answer& out,
                   double fast_x = std::numeric_limits<double>::quiet_NaN());

// The chi-square of model lead fitted to the noise-free curve of the fit
// alt, with the weights of sp: how far apart the two readings lie on the
// run's noise. NaN where it cannot be fitted (no points).
// lead_triplet: the lead model fitted with the triplet factor (a count that
// offered it); alt's own fit says whether its curve holds one.
double reading_separation(const species_points& sp, species_model lead, const species_fit& alt,
                          bool lead_triplet = false);

// decide_answer in its steps: the counted fits' readings, most probable
// first (out is reset); then the rule on readings whose probability,
// chi-square, k and separation are set (decide_answer measures the
// separations of the rivals between the two).
void answer_readings(const species_points& sp, const species_count& sc, species_answer& out,
                     double fast_x = std::numeric_limits<double>::quiet_NaN());
void decide_readings(species_answer& out);

// Whether the data exclude the reading alt against the reading lead, alt's
// separation from lead's model lambda (alt.separation unless given).
bool reading_excluded(const answer_reading& lead, const answer_reading& alt);
bool reading_excluded(const answer_reading& lead, const answer_reading& alt, double lambda);

// Edge rows of a table (peak_kind edge_fast / edge_slow of st) on a side the
// answer has no edge on yet join its edges, fraction from the table.
void add_table_edges(const maxent_stats& st, species_answer& a);

// The populations inside the grid that a peak table follows: those of the
// decided model, or of the most probable reading of a decided number; none
// otherwise.
const std::vector<answer_population>* answer_populations(const species_answer& a);
