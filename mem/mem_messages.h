// Console texts of the MEM engine, kept together so that they are written
// exactly once. Each is printed through console_printf as it stands (leading
// line breaks and trailing blanks are part of the text).
#pragma once

namespace mem_msg {
// chi_square, chi_square_derivatives: a point whose sigma is not > 0
// (global point number f, sigma[f]); followed by a key wait.
inline constexpr const char* bad_sigma = "\nCheck sigma[%d]=%f, which is wrong!";
// build_subspace: a direction whose chi-square minimum is not > 0
// (direction number, the minimum before it is taken as 0).
inline constexpr const char* negative_cmin = "\ni=%d val[i]=%f Problem here! Negative value for cmin.\n";
// mem_step: no usable search direction; followed by a key wait.
inline constexpr const char* no_direction = "\n emm problem; Quiting.";
// take_step: no trial accepted; the distribution is restored.
inline constexpr const char* step_failed = "\n Ending..";
// jacobi: no convergence in 50 sweeps (through numeric_fatal).
inline constexpr const char* jacobi_failed = "Too many iterations in routine JACOBI";
}  // namespace mem_msg
