/*
 * Picks the curves to work on and checks that they can be analysed together. The curves of all
 * files form one list numbered from 1, and either the default rule or the --curves text picks from
 * it. The result holds pointers into the caller's files, so those must stay alive and unchanged
 * while it is used. common_rows expects a selection that is not empty and returns how many leading
 * rows are valid in every chosen curve.
 */
#include "import/select_curves.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "import/bad_lags.h"
#include "import/number_text.h"
#include "import/text_file.h"

namespace {

constexpr double sparse_fraction = 0.05;  // no-count rows above this share make a curve too sparse
constexpr double lag_tolerance = 1e-5;    // relative: lags written with fewer digits still match

bool parse_int(const std::string& s, int& v) {
  double d = 0;
  // The range test comes before the cast, so the cast to int cannot overflow; NaN fails too,
  // because it never equals its own floor.
  if (!parse_number(s, d) || d != std::floor(d) || d < 1 || d > 1e6) return false;
  v = static_cast<int>(d);
  return true;
}

}  // namespace

bool sparse_curve(const curve& c) {
  // With 100 valid rows, 5 without counts are still accepted and 6 are too many.
  return c.nvalid > 0 && no_count_rows(c) > sparse_fraction * c.nvalid;
}

void select_curves(const std::vector<file_curves>& files, const std::string& choice, std::vector<const curve*>& out,
                   std::vector<std::string>& notes) {
  std::vector<const curve*> all;
  for (const file_curves& f : files)
    for (const curve& c : f.curves) all.push_back(&c);
  out.clear();
  if (choice.empty()) {
    // CC is tried only when no AC curve has passed; other types need --curves.
    for (const char* type : {"AC", "CC"}) {
      for (const curve* c : all) {
        if (c->type != type) continue;
        if (sparse_curve(*c)) {
          notes.push_back(c->name + " of " + c->source + " not taken: " + std::to_string(no_count_rows(*c)) + " of " +
                          std::to_string(c->nvalid) + " rows have no counts (G = -1); choose it with --curves");
          continue;
        }
        out.push_back(c);
      }
      if (!out.empty()) {
        if (std::string(type) == "CC")
          notes.push_back("no auto-correlation curve with enough counts: the cross-correlation curves are taken");
        return;
      }
    }
    import_fail("--curves", 0, "no curve with enough counts; expected a choice with --curves (see --list)");
  }
  std::vector<bool> take(all.size(), false);
  for (const std::string& item : split_on(choice, ',')) {
    bool hit = false;
    int a = 0, b = 0;
    // Searching from position 1 keeps a leading '-' from counting as a range dash. "2-4" means
    // curves 2 to 4, while "CC0-1" goes on to the name match because "CC0" is no number.
    const std::size_t dash = item.find('-', 1);
    if (parse_int(item, a)) {
      b = a;
      hit = true;
    } else if (dash != std::string::npos && parse_int(item.substr(0, dash), a) && parse_int(item.substr(dash + 1), b)) {
      hit = true;
    }
    if (hit) {
      if (a > b || b > static_cast<int>(all.size()))
        import_fail("--curves", 0,
                    "item " + quote(item) + ": expected curve numbers 1.." + std::to_string(all.size()) + " (see --list)");
      for (int k = a; k <= b; ++k) take[static_cast<std::size_t>(k - 1)] = true;
      continue;
    }
    const std::string want = lower(item);
    for (std::size_t k = 0; k < all.size(); ++k) {
      const std::string nm = lower(all[k]->name);
      // A '*' works only at the end of an item; "*" alone compares no characters and so matches
      // every curve.
      const bool match = want == "all" || nm == want ||
                         (!want.empty() && want.back() == '*' && nm.compare(0, want.size() - 1, want, 0, want.size() - 1) == 0);
      if (match) {
        take[k] = true;
        hit = true;
      }
    }
    if (!hit)
      import_fail("--curves", 0, "item " + quote(item) + " matches no curve; expected a number, a name or PREFIX* (see --list)");
  }
  // Going through the flags keeps list order and drops repeats: "3,1,3" gives curves 1 and 3 once
  // each.
  for (std::size_t k = 0; k < all.size(); ++k)
    if (take[k]) out.push_back(all[k]);
}

int common_rows(const std::vector<const curve*>& cs, std::vector<std::string>& notes) {
  const curve& a = *cs.front();
  int rows = a.nvalid;
  for (const curve* cp : cs) {
    const curve& c = *cp;
    if (c.n != a.n)
      import_fail(c.source, c.line[c.n],
                  c.name + " ends here after " + std::to_string(c.n) + " lag rows, " + a.name + " of " + a.source + " has " +
                      std::to_string(a.n) + "; expected curves on the same lag grid (the analysis reads every set at "
                      "the lags of the first): import them into separate run directories");
    // The tolerance is relative: at a lag of 1 ms a difference of 5 ns passes and 20 ns does not.
    // Rows past nvalid are compared too.
    for (int i = 1; i <= c.n; ++i)
      if (std::fabs(c.t[i] - a.t[i]) > lag_tolerance * a.t[i])
        import_fail(c.source, c.line[i],
                    c.name + ": lag " + number_text(c.t[i]) + " s differs from " + number_text(a.t[i]) + " s of " + a.name + " (" +
                        a.source + ", line " + std::to_string(a.line[i]) + "); expected curves on the same lag grid");
    rows = std::min(rows, c.nvalid);
  }
  // Needs its own pass, as rows reaches its final minimum only after the loop above.
  for (const curve* cp : cs)
    if (cp->nvalid > rows)
      notes.push_back(cp->name + " of " + cp->source + ": rows after " + std::to_string(rows) +
                      " are not valid in every chosen curve and were left out");
  return rows;
}
