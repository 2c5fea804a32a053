#pragma once
// The PNG encoder's row filters (kit internals): the five filter types, and the cost of a row
// under each (the sum of magnitudes of its bytes taken as signed differences), which the
// adaptive filter picks the smallest of. The plain versions are the reference the fast ones
// (sixteen bytes at a time where the processor allows) must match byte for byte.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kit::png {

// Filters `n` bytes of `cur` (the row above: `prev`, or none for the first row) with filter
// `type` 0..4 into out[1..n], out[0] = type. `bpp`: bytes per pixel (1..8).
void filterRow(int type, const uint8_t* cur, const uint8_t* prev, size_t n, int bpp, uint8_t* out);
void filterRowPlain(int type, const uint8_t* cur, const uint8_t* prev, size_t n, int bpp, uint8_t* out);

// cost[t] for filter type t; `prev` is a row of zeros for the first row.
std::array<uint64_t, 5> filterCosts(const uint8_t* cur, const uint8_t* prev, size_t n, int bpp);
std::array<uint64_t, 5> filterCostsPlain(const uint8_t* cur, const uint8_t* prev, size_t n, int bpp);

}  // namespace kit::png
