// Linked into every fuzz target: identifiers drawn while an input runs come from a counter
// instead of the system's random source, so that a fixed-seed run takes the same paths every
// time (the order of identifiers in sorted containers steers the code, and the coverage with it).
#include <uuid/uuid.h>

#include <cstdint>
#include <cstring>

extern "C" void uuid_generate_random(uuid_t out) {
  static uint64_t drawn = 0;
  uint8_t bytes[16] = {0x5e, 0xed, 0, 0, 0, 0, 0x40, 0, 0x80, 0};
  ++drawn;
  for (int i = 0; i < 6; ++i) bytes[15 - i] = uint8_t(drawn >> (8 * i));
  std::memcpy(out, bytes, 16);
}
