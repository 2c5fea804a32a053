#include "kit/foundation/BinaryPlist.h"

#include <cstring>
#include <limits>

namespace kit::detail {
namespace {

uint64_t readBE(const uint8_t* p, unsigned n) {
  uint64_t v = 0;
  for (unsigned i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

bool fail(std::string* why, const char* text) {
  if (why) *why = text;
  return false;
}

}  // namespace

bool validateBinaryPlist(const uint8_t* data, size_t size, std::string* why) {
  constexpr size_t kHeader = 8, kTrailer = 32;
  if (!data || size < kHeader + 1 + kTrailer) return fail(why, "too short for a binary property list");
  if (std::memcmp(data, "bplist00", kHeader) != 0) return fail(why, "not a binary property list");
  const uint8_t* trailer = data + size - kTrailer;
  const unsigned offsetSize = trailer[6];
  const unsigned refSize = trailer[7];
  const uint64_t numObjects = readBE(trailer + 8, 8);
  const uint64_t top = readBE(trailer + 16, 8);
  const uint64_t tableOffset = readBE(trailer + 24, 8);
  if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8) return fail(why, "bad trailer sizes");
  const uint64_t tableEnd = size - kTrailer;
  if (numObjects == 0 || top >= numObjects) return fail(why, "bad object count");
  if (tableOffset < kHeader || tableOffset >= tableEnd) return fail(why, "bad offset table position");
  if (numObjects > (tableEnd - tableOffset) / offsetSize) return fail(why, "offset table runs past the end");

  // Children of every container, in compressed rows.
  std::vector<uint64_t> rowStart(numObjects + 1, 0);
  std::vector<uint64_t> children;
  const uint64_t bound = tableOffset;  // objects lie between the header and the offset table
  for (uint64_t i = 0; i < numObjects; ++i) {
    rowStart[i] = children.size();
    const uint64_t off = readBE(data + tableOffset + i * offsetSize, offsetSize);
    if (off < kHeader || off >= bound) return fail(why, "object offset out of range");
    const uint8_t marker = data[off];
    const unsigned type = marker >> 4, low = marker & 0xF;
    uint64_t avail = bound - off - 1;  // bytes after the marker
    uint64_t pos = off + 1;
    // Length field of strings, data and containers: in the low nibble or in a following int.
    auto readCount = [&](uint64_t& count) -> bool {
      if (low != 0xF) {
        count = low;
        return true;
      }
      if (avail < 1) return false;
      const uint8_t m = data[pos];
      if ((m >> 4) != 0x1 || (m & 0xF) > 3) return false;
      const unsigned n = 1u << (m & 0xF);
      if (avail - 1 < n) return false;
      count = readBE(data + pos + 1, n);
      pos += 1 + n;
      avail -= 1 + n;
      return true;
    };
    uint64_t count = 0;
    switch (type) {
      case 0x0:
        if (low != 0x0 && low != 0x8 && low != 0x9 && low != 0xF) return fail(why, "unknown marker");
        break;
      case 0x1:
        if (low > 4 || avail < (1u << low)) return fail(why, "bad integer");
        break;
      case 0x2:
        if ((low != 2 && low != 3) || avail < (1u << low)) return fail(why, "bad real");
        break;
      case 0x3:
        if (marker != 0x33 || avail < 8) return fail(why, "bad date");
        break;
      case 0x4:
      case 0x5:
        if (!readCount(count) || count > avail) return fail(why, "bad data or string length");
        break;
      case 0x6:
        if (!readCount(count) || count > avail / 2) return fail(why, "bad string length");
        break;
      case 0x8:
        if (low > 7 || avail < low + 1u) return fail(why, "bad reference");
        break;
      case 0xA:
      case 0xC:
      case 0xD: {
        if (!readCount(count)) return fail(why, "bad container length");
        const uint64_t refs = type == 0xD ? 2 : 1;
        if (count > avail / refSize / refs) return fail(why, "container runs past the end");
        for (uint64_t k = 0; k < count * refs; ++k) {
          const uint64_t ref = readBE(data + pos + k * refSize, refSize);
          if (ref >= numObjects) return fail(why, "reference out of range");
          children.push_back(ref);
        }
        break;
      }
      default:
        return fail(why, "unknown marker");
    }
  }
  rowStart[numObjects] = children.size();

  // Expanded size and depth of the tree under `top`, without recursion. A reference back to
  // an object still being visited is a cycle.
  enum : uint8_t { kNew, kOpen, kDone };
  std::vector<uint8_t> state(numObjects, kNew);
  std::vector<uint64_t> nodes(numObjects, 0);
  std::vector<uint32_t> depth(numObjects, 0);
  struct Frame {
    uint64_t object, next;
  };
  std::vector<Frame> stack{{top, rowStart[top]}};
  state[top] = kOpen;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next < rowStart[f.object + 1]) {
      const uint64_t child = children[f.next++];
      if (state[child] == kOpen) return fail(why, "reference cycle");
      if (state[child] == kNew) {
        if (stack.size() >= kMaxPlistDepth) return fail(why, "nested too deeply");
        state[child] = kOpen;
        stack.push_back({child, rowStart[child]});
      }
      continue;
    }
    uint64_t total = 1;
    uint32_t deepest = 0;
    for (uint64_t k = rowStart[f.object]; k < rowStart[f.object + 1]; ++k) {
      total += nodes[children[k]];
      if (total > kMaxPlistNodes) return fail(why, "expands to too many objects");
      deepest = std::max(deepest, depth[children[k]]);
    }
    if (deepest + 1 > kMaxPlistDepth) return fail(why, "nested too deeply");
    nodes[f.object] = total;
    depth[f.object] = deepest + 1;
    state[f.object] = kDone;
    stack.pop_back();
  }
  return true;
}

PlistPtr parseBinaryPlist(const uint8_t* data, size_t size, std::string* why) {
  if (!validateBinaryPlist(data, size, why)) return nullptr;
  if (size > std::numeric_limits<uint32_t>::max()) {
    fail(why, "file too large");
    return nullptr;
  }
  plist_t root = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size), &root);
  if (!root) fail(why, "unreadable property list");
  return PlistPtr(root);
}

std::vector<uint8_t> toBinaryPlist(plist_t node) {
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(node, &bytes, &length);
  std::vector<uint8_t> out;
  if (bytes) {
    out.assign(reinterpret_cast<uint8_t*>(bytes), reinterpret_cast<uint8_t*>(bytes) + length);
    plist_to_bin_free(bytes);
  }
  return out;
}

}  // namespace kit::detail
