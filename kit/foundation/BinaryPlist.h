#pragma once
// Internal to kit/foundation: included by implementation files only, so that the rest of the
// code never sees libplist's header.
#include <plist/plist.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kit::detail {

struct PlistDeleter {
  void operator()(void* node) const {
    if (node) plist_free(static_cast<plist_t>(node));
  }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// Limits applied to untrusted binary property lists before libplist sees them. libplist
// expands shared references into copies and parses recursively, so a small hostile file
// could otherwise ask for an exponential number of nodes or a very deep recursion.
constexpr uint64_t kMaxPlistNodes = 1u << 20;
constexpr unsigned kMaxPlistDepth = 200;

// Checks the structure of a binary property list: header, trailer, offset table, every
// object's extent, every reference, no cycles, and the size of the tree it expands to.
// On failure returns false and says why in `why`.
bool validateBinaryPlist(const uint8_t* data, size_t size, std::string* why);

// Validates, then parses. Null on any failure (with the reason in `why`).
PlistPtr parseBinaryPlist(const uint8_t* data, size_t size, std::string* why);

// Serialises a tree as a binary property list (empty on failure).
std::vector<uint8_t> toBinaryPlist(plist_t node);

}  // namespace kit::detail
