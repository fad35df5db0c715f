// number_text: how korvel-import writes numbers in messages, listings and
// the files it writes (the one formatter of import/).
#pragma once

#include <string>

// A number with `significant` significant digits, as printf's %g writes it:
// 4 in messages and listings, 6 in the plan's notes, 7 in the data and
// parameter files.
std::string number_text(double v, int significant = 4);
// A lag in seconds for messages and listings: "25 ns", "0.2 us", "12.6 s".
std::string lag_text(double seconds);
