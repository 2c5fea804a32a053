#include "kit/graphics/RunDeflate.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kit {

namespace {

constexpr int kLitLenSymbols = 286;
constexpr int kEndOfBlock = 256;
constexpr int kMaxBits = 15;
constexpr int kMaxCodeLengthBits = 7;
constexpr size_t kBlockInput = size_t(1) << 17;
constexpr size_t kStoredMax = 65535;
constexpr int kMinRun = 3, kMaxRun = 258;

struct LengthCode {
  uint16_t symbol = 0;
  uint8_t extraBits = 0;
  uint16_t extra = 0;
};

// The length symbol, extra bits and their value of every match length 3..258.
const std::array<LengthCode, kMaxRun + 1>& lengthCodes() {
  static const std::array<LengthCode, kMaxRun + 1> table = [] {
    static const uint16_t base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    std::array<LengthCode, kMaxRun + 1> t{};
    for (int c = 0; c < 29; ++c)
      for (int k = 0; k < (1 << bits[c]) && base[c] + k <= kMaxRun; ++k)
        t[size_t(base[c] + k)] = {uint16_t(257 + c), bits[c], uint16_t(k)};
    t[kMaxRun] = {285, 0, 0};
    return t;
  }();
  return table;
}

// Bits are written from the least significant end, as deflate packs them.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out), pos_(out.size()) {}
  // Room for `bytes` more.
  void reserve(size_t bytes) {
    if (out_.size() < pos_ + bytes + 16) out_.resize(pos_ + bytes + 16);
  }
  void put(uint64_t value, int bits) {
    acc_ |= value << count_;
    count_ += bits;
    if (count_ >= 32) {
      uint8_t* p = out_.data() + pos_;
      p[0] = uint8_t(acc_), p[1] = uint8_t(acc_ >> 8), p[2] = uint8_t(acc_ >> 16), p[3] = uint8_t(acc_ >> 24);
      pos_ += 4;
      acc_ >>= 32;
      count_ -= 32;
    }
  }
  void align() {
    while (count_ > 0) {
      out_[pos_++] = uint8_t(acc_);
      acc_ >>= 8;
      count_ -= 8;
    }
    acc_ = 0;
    count_ = 0;
  }
  void bytes(const uint8_t* data, size_t n) {
    std::memcpy(out_.data() + pos_, data, n);
    pos_ += n;
  }
  void finish() { out_.resize(pos_); }

  // The writer's state held in locals for a long run of codes (room reserved beforehand): the
  // compiler keeps them in registers, which it cannot do across the byte stores of put().
  // The whole bytes go out after each code, eight bytes stored and the pointer moved by those
  // that are whole (the reserve leaves room past the end), so at most 7 bits wait: a put may
  // add up to 57.
  struct Run {
    uint8_t* p;
    uint64_t acc;
    int count;
    void put(uint64_t value, int bits) {
      acc |= value << count;
      count += bits;
      static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "bits go out from the low end");
      std::memcpy(p, &acc, 8);
      const int whole = count >> 3;
      p += whole;
      acc >>= 8 * whole;
      count &= 7;
    }
  };
  // put() leaves up to 31 bits waiting; the run starts with the whole bytes of them out.
  Run run() {
    while (count_ >= 8) {
      out_[pos_++] = uint8_t(acc_);
      acc_ >>= 8;
      count_ -= 8;
    }
    return Run{out_.data() + pos_, acc_, count_};
  }
  void endRun(const Run& r) {
    pos_ = size_t(r.p - out_.data());
    acc_ = r.acc;
    count_ = r.count;
  }

 private:
  std::vector<uint8_t>& out_;
  size_t pos_;
  uint64_t acc_ = 0;
  int count_ = 0;
};

// Huffman code lengths for freq[0..n), none over maxBits; unused symbols get 0. The code is
// always complete: with a single symbol used, a second one gets a code too.
void codeLengths(const uint32_t* freq, int n, int maxBits, uint8_t* lengths) {
  std::fill(lengths, lengths + n, uint8_t(0));
  std::vector<int> used;
  for (int s = 0; s < n; ++s)
    if (freq[s]) used.push_back(s);
  if (used.size() < 2) {
    const int only = used.empty() ? 0 : used[0];
    lengths[only] = 1;
    lengths[only == 0 ? 1 : 0] = 1;
    return;
  }
  std::stable_sort(used.begin(), used.end(), [&](int a, int b) { return freq[a] < freq[b]; });
  // Two queues: the leaves in order of weight and the joined nodes in the order they are made
  // (which is also in order of weight); each step joins the two lightest.
  const int m = int(used.size());
  std::vector<uint64_t> weight(size_t(2 * m - 1));
  std::vector<int> parent(size_t(2 * m - 1), 0);
  for (int i = 0; i < m; ++i) weight[size_t(i)] = freq[used[size_t(i)]];
  int leaf = 0, joined = m;
  auto lightest = [&](int made) {
    if (leaf < m && (joined >= made || weight[size_t(leaf)] <= weight[size_t(joined)])) return leaf++;
    return joined++;
  };
  for (int made = m; made < 2 * m - 1; ++made) {
    const int a = lightest(made), b = lightest(made);
    weight[size_t(made)] = weight[size_t(a)] + weight[size_t(b)];
    parent[size_t(a)] = parent[size_t(b)] = made;
  }
  std::vector<int> depth(size_t(2 * m - 1), 0);
  std::vector<int> count(size_t(m) + 1, 0);
  for (int i = 2 * m - 3; i >= 0; --i) depth[size_t(i)] = depth[size_t(parent[size_t(i)])] + 1;
  for (int i = 0; i < m; ++i) ++count[size_t(std::min(depth[size_t(i)], m))];
  // Codes deeper than allowed move up; then codes are lengthened, one at a time, until the
  // lengths describe a complete code again.
  std::vector<int> limited(size_t(maxBits) + 1, 0);
  for (int d = 1; d <= m; ++d) limited[size_t(std::min(d, maxBits))] += count[size_t(d)];
  uint32_t total = 0;
  for (int d = 1; d <= maxBits; ++d) total += uint32_t(limited[size_t(d)]) << (maxBits - d);
  while (total > (1u << maxBits)) {
    --limited[size_t(maxBits)];
    for (int d = maxBits - 1; d > 0; --d) {
      if (limited[size_t(d)]) {
        --limited[size_t(d)];
        limited[size_t(d) + 1] += 2;
        break;
      }
    }
    --total;
  }
  // The rarest symbols get the longest codes.
  int k = 0;
  for (int d = maxBits; d >= 1; --d)
    for (int c = 0; c < limited[size_t(d)]; ++c) lengths[used[size_t(k++)]] = uint8_t(d);
}

uint16_t reversed(uint32_t code, int bits) {
  uint32_t r = 0;
  for (int i = 0; i < bits; ++i) r |= ((code >> i) & 1) << (bits - 1 - i);
  return uint16_t(r);
}

// Canonical codes for the lengths, bit-reversed for writing from the low end.
void canonicalCodes(const uint8_t* lengths, int n, uint16_t* codes) {
  int perLength[kMaxBits + 1] = {};
  for (int s = 0; s < n; ++s) ++perLength[lengths[s]];
  perLength[0] = 0;
  uint32_t next[kMaxBits + 2] = {};
  uint32_t code = 0;
  for (int bits = 1; bits <= kMaxBits; ++bits) {
    code = (code + uint32_t(perLength[bits - 1])) << 1;
    next[bits] = code;
  }
  for (int s = 0; s < n; ++s)
    codes[s] = lengths[s] ? reversed(next[lengths[s]]++, lengths[s]) : 0;
}

struct CodeLengthSymbol {
  uint8_t symbol, extra;
};

// The code lengths of both alphabets, run-length coded with symbols 16-18.
std::vector<CodeLengthSymbol> codeLengthSymbols(const std::vector<uint8_t>& all) {
  std::vector<CodeLengthSymbol> out;
  for (size_t i = 0; i < all.size();) {
    const uint8_t v = all[i];
    size_t run = 1;
    while (i + run < all.size() && all[i + run] == v) ++run;
    size_t left = run;
    if (v == 0) {
      while (left >= 11) {
        const size_t k = std::min<size_t>(left, 138);
        out.push_back({18, uint8_t(k - 11)});
        left -= k;
      }
      if (left >= 3) {
        out.push_back({17, uint8_t(left - 3)});
        left = 0;
      }
    } else {
      out.push_back({v, 0});
      --left;
      while (left >= 3) {
        const size_t k = std::min<size_t>(left, 6);
        out.push_back({16, uint8_t(k - 3)});
        left -= k;
      }
    }
    for (; left > 0; --left) out.push_back({v, 0});
    i += run;
  }
  return out;
}

void storedBlocks(BitWriter& w, const uint8_t* data, size_t n, bool final) {
  w.reserve(n + (n / kStoredMax + 1) * 8);
  size_t at = 0;
  do {
    const size_t k = std::min(kStoredMax, n - at);
    const bool last = at + k == n;
    w.put(final && last ? 1 : 0, 1);
    w.put(0, 2);
    w.align();
    const uint8_t header[4] = {uint8_t(k), uint8_t(k >> 8), uint8_t(~k), uint8_t(~k >> 8)};
    w.bytes(header, 4);
    w.bytes(data + at, k);
    at += k;
  } while (at < n);
}

// One block of data[begin, end): runs may reach back to any byte from `start` on.
void block(BitWriter& w, const uint8_t* data, size_t start, size_t begin, size_t end, bool final,
           std::vector<uint16_t>& tokens) {
  const auto& lengths = lengthCodes();
  // Symbols are counted in four tables by turns, summed after: one table would have each count
  // wait for the one before it to the same symbol.
  uint32_t freq4[4][kLitLenSymbols] = {};
  // Room for a whole group of sixteen written at once past the last token.
  tokens.resize(end - begin + 16);
  uint16_t* token = tokens.data();
  size_t runs = 0;
  unsigned turn = 0;
  for (size_t i = begin; i < end;) {
#if defined(__SSE2__)
    // Sixteen bytes at a time while none of them starts a run (a byte and the three after it
    // all equal to the one before): literals, as the loop below would make them one by one.
    if (i > start && i + 18 <= end) {
      const __m128i prev = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i - 1));
      const __m128i at = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
      const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 2));
      const __m128i eq = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(prev, at), _mm_cmpeq_epi8(at, next)),
                                       _mm_cmpeq_epi8(next, after));
      const unsigned starts = unsigned(_mm_movemask_epi8(eq));
      const unsigned literals = starts ? unsigned(__builtin_ctz(starts)) : 16;
      if (literals) {
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i*>(token), _mm_unpacklo_epi8(at, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(token + 8), _mm_unpackhi_epi8(at, zero));
        const uint8_t* d = data + i;
        if (literals == 16) {
          // The usual case, unrolled: each table's counts independent of the others'.
          for (unsigned k = 0; k < 16; k += 4) {
            ++freq4[0][d[k]];
            ++freq4[1][d[k + 1]];
            ++freq4[2][d[k + 2]];
            ++freq4[3][d[k + 3]];
          }
        } else {
          for (unsigned k = 0; k < literals; ++k) ++freq4[k & 3][d[k]];
        }
        token += literals;
        i += literals;
        continue;
      }
    }
#endif
    const uint8_t b = data[i];
    if (i > start && data[i - 1] == b) {
      const size_t limit = std::min<size_t>(kMaxRun, end - i);
      size_t run = 1;
      while (run < limit && data[i + run] == b) ++run;
      if (run >= size_t(kMinRun)) {
        *token++ = uint16_t(256 + run);
        ++freq4[turn++ & 3][lengths[run].symbol];
        ++runs;
        i += run;
        continue;
      }
    }
    *token++ = b;
    ++freq4[turn++ & 3][b];
    ++i;
  }
  tokens.resize(size_t(token - tokens.data()));
  uint32_t litFreq[kLitLenSymbols];
  for (int k = 0; k < kLitLenSymbols; ++k) litFreq[k] = freq4[0][k] + freq4[1][k] + freq4[2][k] + freq4[3][k];
  litFreq[kEndOfBlock] = 1;

  uint8_t litLengths[kLitLenSymbols];
  codeLengths(litFreq, kLitLenSymbols, kMaxBits, litLengths);
  // Every run is at distance 1: two distance codes of one bit (a complete code).
  const uint8_t distLengths[2] = {1, 1};
  int nlit = kLitLenSymbols;
  while (nlit > 257 && litLengths[nlit - 1] == 0) --nlit;
  std::vector<uint8_t> all(litLengths, litLengths + nlit);
  all.insert(all.end(), distLengths, distLengths + 2);
  const auto clSymbols = codeLengthSymbols(all);
  uint32_t clFreq[19] = {};
  for (const auto& s : clSymbols) ++clFreq[s.symbol];
  uint8_t clLengths[19];
  codeLengths(clFreq, 19, kMaxCodeLengthBits, clLengths);
  static const uint8_t kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  int nclen = 19;
  while (nclen > 4 && clLengths[kOrder[nclen - 1]] == 0) --nclen;

  // The block's size both ways; stored when that is no larger.
  uint64_t bits = 3 + 14 + 3 * uint64_t(nclen);
  for (const auto& s : clSymbols) bits += clLengths[s.symbol] + (s.symbol == 16 ? 2 : s.symbol == 17 ? 3 : s.symbol == 18 ? 7 : 0);
  for (int s = 0; s < kLitLenSymbols; ++s) bits += uint64_t(litFreq[s]) * litLengths[s];
  for (int c = 265; c < 285; ++c) {
    const int extra = (c - 261) / 4;
    if (litFreq[c]) {
      // Every length with this symbol carries the same number of extra bits.
      bits += uint64_t(litFreq[c]) * uint64_t(extra);
    }
  }
  bits += runs;  // one distance bit each
  const size_t n = end - begin;
  const uint64_t storedBits = uint64_t(n) * 8 + (n / kStoredMax + 1) * 40;
  if (bits >= storedBits) {
    storedBlocks(w, data + begin, n, final);
    return;
  }

  uint16_t litCodes[kLitLenSymbols];
  canonicalCodes(litLengths, kLitLenSymbols, litCodes);
  uint16_t clCodes[19];
  canonicalCodes(clLengths, 19, clCodes);
  w.reserve(size_t(bits / 8) + 64);
  w.put(final ? 1 : 0, 1);
  w.put(2, 2);
  w.put(uint32_t(nlit - 257), 5);
  w.put(1, 5);  // two distance codes
  w.put(uint32_t(nclen - 4), 4);
  for (int i = 0; i < nclen; ++i) w.put(clLengths[kOrder[i]], 3);
  for (const auto& s : clSymbols) {
    w.put(clCodes[s.symbol], clLengths[s.symbol]);
    if (s.symbol == 16) w.put(s.extra, 2);
    if (s.symbol == 17) w.put(s.extra, 3);
    if (s.symbol == 18) w.put(s.extra, 7);
  }
  // Each literal's code with its length above it: one load for both.
  uint32_t literalCodes[256];
  for (int c = 0; c < 256; ++c) literalCodes[c] = uint32_t(litCodes[c]) | uint32_t(litLengths[c]) << 16;
  BitWriter::Run r = w.run();
  const size_t count = tokens.size();
  for (size_t k = 0; k < count;) {
    const uint16_t t = tokens[k];
    if (t < 256) {
      // Up to three literals in one go where they follow each other (a code is at most 15
      // bits, and a put takes up to 57).
      const uint32_t a = literalCodes[t];
      uint64_t bits = a & 0xFFFF;
      int n = int(a >> 16);
      size_t used = 1;
      if (k + 1 < count && tokens[k + 1] < 256) {
        const uint32_t b = literalCodes[tokens[k + 1]];
        bits |= uint64_t(b & 0xFFFF) << n;
        n += int(b >> 16);
        used = 2;
        if (k + 2 < count && tokens[k + 2] < 256) {
          const uint32_t c = literalCodes[tokens[k + 2]];
          bits |= uint64_t(c & 0xFFFF) << n;
          n += int(c >> 16);
          used = 3;
        }
      }
      r.put(bits, n);
      k += used;
    } else {
      const LengthCode& c = lengths[t - 256];
      // The length symbol, its extra bits and the distance code 0 in one go.
      r.put(uint64_t(litCodes[c.symbol]) | uint64_t(c.extra) << litLengths[c.symbol],
            litLengths[c.symbol] + c.extraBits + 1);
      ++k;
    }
  }
  r.put(litCodes[kEndOfBlock], litLengths[kEndOfBlock]);
  w.endRun(r);
}

}  // namespace

void deflateRuns(const uint8_t* data, size_t size, bool final, std::vector<uint8_t>& out) {
  BitWriter w(out);
  std::vector<uint16_t> tokens;
  tokens.reserve(std::min(size, kBlockInput));
  for (size_t begin = 0; begin < size; begin += kBlockInput) {
    const size_t end = std::min(size, begin + kBlockInput);
    block(w, data, 0, begin, end, final && end == size, tokens);
  }
  w.reserve(16);
  if (size == 0 || !final) {
    // An empty stored block: the stream's end, or a sync flush.
    w.put(size == 0 && final ? 1 : 0, 1);
    w.put(0, 2);
    w.align();
    const uint8_t empty[4] = {0, 0, 0xFF, 0xFF};
    w.bytes(empty, 4);
  }
  w.align();
  w.finish();
}

}  // namespace kit
