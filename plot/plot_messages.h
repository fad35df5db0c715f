// Texts of the screen plots, kept together so that they are written exactly
// once: the console lines (printed through console_printf as they stand,
// leading line breaks and tabs included) and the labels drawn on the screen.
// Numbers drawn as labels keep their formats beside the code.
#pragma once

namespace plot_msg {
// Console: a set with more points than the data or residual panels take
// (its points, the points drawn); data preview and fit screen.
inline constexpr char too_many_to_plot[] = " %d points cannot be Plotted.\nOnly %d points plotted.";
// Console, fit screen: a lag time of 0 or below (its value); a key wait follows.
inline constexpr char bad_lag[] = "\n Error in line 65 yex[i]=%f";
// Console, distribution plot: the title (the data file's name), the grid's
// first and last tau, the amplitude axis' ends.
inline constexpr char distribution_title[] = "\t\t%s\n";
inline constexpr char tau_range[] = "\n\t\t\t\t\t\ttau range:%2.3fto%2.3f ns\n";
inline constexpr char amp_range[] = "\n\t\t\t\t\t\tAmp:%10.3gto%10.3g\n";
// Screen labels.
inline constexpr char logo[] = "Q.L.V.K.";  // distribution plot and data preview
inline constexpr char banner[] = "KORVEL.Date:11Mar02.Author:Korvel developers";  // fit screen
inline constexpr char amplitude_axis[] = "Amplitude";
inline constexpr char tau_axis[] = "Tau (ns)";
inline constexpr char residual_axis[] = "RES";
}  // namespace plot_msg
