// Test helper: the two forms of the engine's vector loops (simd_dispatch.h),
// so that a test can run its body in each and demand the same bits.
#pragma once

#include "mem/simd_dispatch.h"

struct simd_form {
  const char* name;
  bool portable;
};

inline const simd_form simd_forms[] = {{"vector", false}, {"portable", true}};

// Selects a form for its lifetime (on a processor without AVX2 both are the
// portable one).
class scoped_form {
 public:
  explicit scoped_form(bool portable) { simd_force_portable(portable); }
  ~scoped_form() { simd_force_portable(false); }
  scoped_form(const scoped_form&) = delete;
  scoped_form& operator=(const scoped_form&) = delete;
};
