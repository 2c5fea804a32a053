#include "kit/graphics/CpuFeatures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace kit {
namespace {

// The test binaries run a second time with QM_NO_WIDE_VECTORS=1 (the "novec." tests), so that
// the loops for processors without the extensions are checked on one that has them.
TEST(CpuFeatures, TheSwitchTurnsTheWideVectorLoopsOff) {
  const char* off = std::getenv("QM_NO_WIDE_VECTORS");
  const bool switchedOff = off && *off && std::strcmp(off, "0") != 0;
  EXPECT_EQ(wideVectorsAllowed(), !switchedOff);
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();
  EXPECT_EQ(cpuHasAvx2(), !switchedOff && __builtin_cpu_supports("avx2"));
  EXPECT_EQ(cpuHasSsse3(), !switchedOff && __builtin_cpu_supports("ssse3"));
#endif
}

}  // namespace
}  // namespace kit
