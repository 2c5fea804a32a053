#pragma once
// What the processor the program runs on offers, asked once, for the pixel loops that have a
// faster form for it.

namespace kit {

inline bool cpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
  return has;
#else
  return false;
#endif
}

}  // namespace kit
