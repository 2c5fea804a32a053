/*
 * Runs a fixed set of byte arrays through `deflateRuns` and checks what comes out. The first test
 * inflates each result with zlib and with libdeflate, once compressed whole and once as three
 * parts joined end to end, and compares it with the input. The second sets the compressed size
 * against zlib's level 1. Both draw on `samples`, whose generator has a fixed seed, so a failure
 * repeats.
 */
#include "kit/graphics/RunDeflate.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "support/PngFileCheck.h"

using namespace kit;

namespace {

// A stream that does not come out whole yields the single byte 0xEE. No sample equals that, so the
// caller's comparison fails and names the sample.
std::vector<uint8_t> inflateWithZlib(const std::vector<uint8_t>& z, size_t expected) {
  bool whole = false;
  auto out = pngcheck::rawInflated(z, expected + 63, whole);
  if (!whole) return {0xEE};
  return out;
}

std::vector<uint8_t> inflateWithLibdeflate(const std::vector<uint8_t>& z, size_t expected) {
  std::vector<uint8_t> out(expected);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t in = 0, made = 0;
  const auto r = libdeflate_deflate_decompress_ex(d, z.data(), z.size(), out.data(), out.size(), &in, &made);
  libdeflate_free_decompressor(d);
  // Input left unread after the final block counts as failure too: a joined stream that ended
  // early, in its first part, is caught here.
  if (r != LIBDEFLATE_SUCCESS || in != z.size()) return {0xEE};
  out.resize(made);
  return out;
}

struct Sample {
  std::string what;
  std::vector<uint8_t> data;
};

std::vector<Sample> samples() {
  std::mt19937 rng(42);
  std::vector<Sample> s;
  s.push_back({"empty", {}});
  s.push_back({"one byte", {7}});
  s.push_back({"zeros over several blocks", std::vector<uint8_t>(700000, 0)});
  std::vector<uint8_t> noise(300000);
  for (auto& b : noise) b = uint8_t(rng());
  s.push_back({"noise (stored)", noise});
  std::vector<uint8_t> small(400000);
  for (auto& b : small) b = uint8_t(int(rng() % 9) - 4);
  s.push_back({"small differences", small});
  // Runs of every length around the limits, and runs that cross the blocks' boundaries.
  std::vector<uint8_t> runs;
  // Neighbouring runs differ in value, so they never merge into longer ones: run 36 holds 252, and
  // run 37 holds 259 - 256 = 3.
  for (int len = 1; len < 600; ++len) runs.insert(runs.end(), size_t(len), uint8_t(len * 7));
  s.push_back({"runs of 1 to 599", runs});
  std::vector<uint8_t> rows;
  for (int y = 0; y < 500; ++y) {
    rows.push_back(uint8_t(y % 5));
    for (int x = 0; x < 1200; ++x) rows.push_back((x / 40 + y / 30) % 3 ? 0 : uint8_t(rng() % 5));
  }
  s.push_back({"filtered rows with flat stretches", rows});
  std::vector<uint8_t> one(300000, 0);
  one[150000] = 1;
  s.push_back({"one byte set among zeros", one});
  return s;
}

}  // namespace

// Whole streams and streams joined from separately compressed parts read back exactly with
// both inflaters the program uses (zlib through libpng, and libdeflate).
TEST(RunDeflate, StreamsAndJoinedPartsInflateToTheInput) {
  for (const auto& sample : samples()) {
    const auto& d = sample.data;
    std::vector<uint8_t> whole;
    deflateRuns(d.data(), d.size(), true, whole);
    EXPECT_EQ(inflateWithZlib(whole, d.size()), d) << sample.what;
    EXPECT_EQ(inflateWithLibdeflate(whole, d.size()), d) << sample.what;
    // Never much larger than the input (stored blocks instead).
    EXPECT_LE(whole.size(), d.size() + d.size() / 65535 * 5 + 64) << sample.what;

    std::vector<uint8_t> joined;
    const size_t cuts[] = {0, d.size() / 3, d.size() / 3 + d.size() / 4, d.size()};
    for (int part = 0; part < 3; ++part) {
      std::vector<uint8_t> z;
      // Just the last part carries the final flag, since an inflater stops at a final block. For
      // the one-byte sample the cuts are 0, 0, 0, 1, so two empty parts come first.
      deflateRuns(d.data() + cuts[part], cuts[part + 1] - cuts[part], part == 2, z);
      joined.insert(joined.end(), z.begin(), z.end());
    }
    EXPECT_EQ(inflateWithZlib(joined, d.size()), d) << sample.what << ", in parts";
    EXPECT_EQ(inflateWithLibdeflate(joined, d.size()), d) << sample.what << ", in parts";
  }
}

// Filtered rows compress at least as well as zlib's quickest level does.
TEST(RunDeflate, FilteredRowsCompressAsWellAsZlibsQuickestLevel) {
  for (const auto& sample : samples()) {
    const auto& d = sample.data;
    if (d.size() < 1000) continue;
    std::vector<uint8_t> ours;
    deflateRuns(d.data(), d.size(), true, ours);
    // `n` goes in as the room available and comes back as the compressed length. `z` keeps its
    // full size, so the comparison below uses `n`.
    uLongf n = compressBound(uLong(d.size()));
    std::vector<uint8_t> z(n);
    ASSERT_EQ(compress2(z.data(), &n, d.data(), uLong(d.size()), 1), Z_OK);
    EXPECT_LE(double(ours.size()), double(n) * 1.05 + 64) << sample.what;
  }
}
