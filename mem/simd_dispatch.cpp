/*
 * Detects AVX2 with FMA and lets a switch override the answer.
 */
#include "mem/simd_dispatch.h"

namespace {

bool forced_portable = false;

bool detect() {
#if defined(__x86_64__) && defined(__GNUC__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

}  // namespace

bool simd_avx2() {
  // Detection runs once; the switch is read at every call.
  static const bool has = detect();
  return has && !forced_portable;
}

void simd_force_portable(bool on) { forced_portable = on; }
