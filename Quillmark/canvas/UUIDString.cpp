/*
 * Hands out identifiers from an installed source, or random ones when none is installed. The
 * source sits in a function-local static behind a mutex, and each request works on its own copy of
 * it.
 */
#include "Quillmark/canvas/UUIDString.h"

#include <array>
#include <cstdio>
#include <memory>
#include <mutex>

#include "kit/foundation/UUID.h"

namespace quillmark {

namespace {

std::mutex& sourceMutex() {
  static std::mutex m;
  return m;
}

UUIDStringSource& installedSource() {
  static UUIDStringSource source;
  return source;
}

// One step of a 64-bit mixing sequence: consecutive inputs give unrelated outputs.
uint64_t mix(uint64_t z) {
  // Without this addition an input of 0 would come out as 0. The unsigned arithmetic wraps modulo
  // 2^64.
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

}  // namespace

std::string UUIDString() {
  UUIDStringSource source;
  {
    std::lock_guard<std::mutex> lock(sourceMutex());
    // Copied under the lock and called after it is released, so a source that itself calls into
    // these functions doesn't deadlock.
    source = installedSource();
  }
  return source ? source() : kit::UUID().UUIDString();
}

void setUUIDStringSource(UUIDStringSource source) {
  std::lock_guard<std::mutex> lock(sourceMutex());
  installedSource() = std::move(source);
}

UUIDStringSource seededUUIDStringSource(uint64_t seed) {
  // Shared by all copies of the returned function. UUIDString() copies the source on each call, so
  // the count has to live outside the copy to advance.
  auto counter = std::make_shared<uint64_t>(0);
  auto guard = std::make_shared<std::mutex>();
  return [seed, counter, guard] {
    uint64_t n;
    {
      std::lock_guard<std::mutex> lock(*guard);
      n = (*counter)++;
    }
    // Call n uses inputs 2n and 2n + 1, so no input repeats within a sequence. Mixing the seed
    // first keeps nearby seeds apart: with raw seeds, seed 0 at n = 1 and seed 2 at n = 0 would
    // both use 2 and 3.
    const uint64_t hi = mix(mix(seed) ^ (2 * n)), lo = mix(mix(seed) ^ (2 * n + 1));
    std::array<uint8_t, 16> b{};
    for (int i = 0; i < 8; ++i) {
      // Most significant byte first, so the text doesn't depend on the machine's byte order.
      b[size_t(i)] = uint8_t(hi >> (56 - 8 * i));
      b[size_t(8 + i)] = uint8_t(lo >> (56 - 8 * i));
    }
    b[6] = uint8_t((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = uint8_t((b[8] & 0x3F) | 0x80);  // variant 10xx
    // 32 digits, 4 hyphens and the terminating null.
    char out[37];
    std::snprintf(out, sizeof out, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0],
                  b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return std::string(out, 36);
  };
}

}  // namespace quillmark
