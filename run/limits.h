// Fixed limits of a run. korvel-import plans its run directories to them:
// this is the one header of run/ that import/ includes.
#pragma once

// Grid points: the size of the grid, distribution and restart tables.
constexpr int max_grid_points = 153;
// Characters of the data file name, so that name + ".RES" fits 39.
constexpr int max_datafile_chars = 35;
