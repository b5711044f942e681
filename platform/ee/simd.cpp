/*
 * Each processor check runs once, on first use, and its kept answer is combined with a switch that
 * may change between calls.
 */
#include "platform/ee/simd.h"

namespace plat {
namespace {

bool cpu_has_avx2() {
#if defined(__x86_64__) || defined(__i386__)
  // Needed if a static constructor asks before the processor data is set up.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

bool cpu_has_avx512() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f");
#else
  return false;
#endif
}

bool g_allow_avx2 = true, g_allow_avx512 = true;

}  // namespace

bool simd_avx2() {
  static const bool has = cpu_has_avx2();
  return has && g_allow_avx2;
}
void simd_allow_avx2(bool allow) { g_allow_avx2 = allow; }

bool simd_avx512() {
  static const bool has = cpu_has_avx512();
  // Turning AVX2 off makes this false too, whatever g_allow_avx512 says.
  return has && g_allow_avx512 && simd_avx2();
}
void simd_allow_avx512(bool allow) { g_allow_avx512 = allow; }

}  // namespace plat
