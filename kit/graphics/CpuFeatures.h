#pragma once
// What the processor the program runs on offers, asked once, for the pixel loops that have a
// faster form for it.
#include <cstdlib>
#include <cstring>

namespace kit {

// QM_NO_WIDE_VECTORS=1 (read once) turns off the loops for the extensions asked about here, so
// that their fallbacks can be tested on a processor that has them.
inline bool wideVectorsAllowed() {
  static const bool allowed = [] {
    const char* off = std::getenv("QM_NO_WIDE_VECTORS");
    return !off || !*off || std::strcmp(off, "0") == 0;
  }();
  return allowed;
}

inline bool cpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = wideVectorsAllowed() && (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has;
#else
  return false;
#endif
}

inline bool cpuHasSsse3() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = wideVectorsAllowed() && (__builtin_cpu_init(), __builtin_cpu_supports("ssse3"));
  return has;
#else
  return false;
#endif
}

}  // namespace kit
