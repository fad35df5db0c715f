// time_axis: the tick labels of a figure's log10-time axis as times people
// read ("100 ns", "1 µs", "10 µs", "1 ms"), each decade in the unit that
// suits it, in place of powers of ten of one unit.
#pragma once

#include <string>

// The label of the decade at log10_time (a whole number, in `unit`, a time
// unit): "1 µs", "10 µs", "100 µs", "1 ms" (µs as unit_label writes it).
std::string time_tick_label(double log10_time, const std::string& unit);

// Every how many decades a label stands on an axis over log10 times xa..xb
// in a frame `frame_width` wide (a share of the page), labels of
// `label_width` (the same share): 1 where they keep apart, else 3 (every
// thousandfold: 1 ns, 1 µs, 1 ms, 1 s) or 6.
int time_tick_step(double xa, double xb, double frame_width, double label_width);

// Draws the x axis of the current frame (plbox's "bclnst" with these labels)
// over the world's x, log10 times in `unit`, xa..xb, in a frame
// `frame_width` wide; the y axis with `yopt`.
void time_axis_box(const std::string& unit, double xa, double xb, double frame_width, const char* yopt);
