// summary_json: the figures of a run from the summary.json of its report
// (korvel --report), which holds the peaks with their kind and all the
// digits of a float.
//
// chi2_per_point  "chi2_per_point" (the reported cycle: the best stored one)
// peaks           the rows of "peaks" whose "source" is `source` and whose
//                 "kind" is "species" or "broad" (a broad peak is one
//                 population; "edge" mass is not a species); tau =
//                 "centroid_<time_unit>", fraction and area as given; with
//                 "centroid_sd_log10" and "fraction_sd" (when not null) the
//                 scatter sd: of tau to first order, tau ln(10) sd(log10 tau)
// answer          "answer": null (none made), or its "model",
//                 "probability", "decided", "count", "count_probability",
//                 "count_decided" and "populations" (kind, "centroid_<time_unit>",
//                 "centroid_sd_log10", fraction, fraction_sd, and for a broad
//                 one "width_log10", "width_sd_log10"); a summary without the
//                 key (from before the answer) has none
// Peaks in the order of the file, tau in the unit `unit` receives (the
// file's "time_unit"); the caller sorts and converts them.
#pragma once

#include <string>

#include "batch/run_figures.h"

//   text        in   the file's contents
//   source      in   "reported" or "classic"
//   needs_file  in   a "files" entry ("errors_file", "classic_file") that
//                    must not be null, or "" for none: a report made without
//                    --errors has no sd for the reported peaks
// False when the text is not such a summary (then `out` is not to be used).
bool parse_summary_json(const std::string& text, const std::string& source, const std::string& needs_file,
                        run_figures& out, std::string& unit);
