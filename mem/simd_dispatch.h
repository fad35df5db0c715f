// Which form of the engine's vector loops runs. The AVX2 form (x86-64 with
// AVX2 and FMA, found at run time) and the portable form do the same
// arithmetic on every element in the same order, so results do not depend
// on the choice; the default build stays portable (no -march flags).
#pragma once

// True when the AVX2 form is to be used.
bool simd_avx2();

// Test seam: true forces the portable form, false returns to detection.
void simd_force_portable(bool on);
