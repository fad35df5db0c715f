// settings: every field of the parameter file "datkorve", under the names
// used throughout run control. Counts and switches are 16-bit signed, reals
// 32-bit floats; the per-set fields are indexed by data set 1..jx.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "numeric/arrays.h"

// Where a field was read: for the messages that refuse its value.
struct field_source {
  int line = 0;       // line of the parameter file
  std::string token;  // as written, quoted (up to 24 characters)
};

struct settings {
  std::int16_t jx = 0, ma = 0, np = 0, itmax = 0, ncycle = 0;
  i16vec first, last;
  i16vec fitstart;       // working value: divided by drf in the data stage
  i16vec fitstart_read;  // as read, for the result file
  std::string datafile;
  float offset = 0, spare = 0, kstr = 0, trip = 0, tautrip = 0;
  float amptot = 0, taumin = 0, taumax = 0;
  std::int16_t restart = 0, sflag = 0, drf = 0;
  float cpar = 0;
  std::int16_t stype = 0;
  std::int16_t spacing = 0;  // default 0: logarithmic grid
  std::int16_t noise = 1;    // default 1: sigma 1 for every point
  float chi_up = 0.0f;       // default 0: no target
  // Fields read from the file, by the names the messages use ("amptot",
  // "fitstart of set 2"); a default that was not read has no entry.
  std::map<std::string, field_source> read_at;
};
