#pragma once
#include <compare>
#include <cstdint>

namespace kit {

// A position in a sectioned list: the section, then the row (tables) or item (collections).
struct IndexPath {
  int64_t section = 0;
  int64_t row = 0;

  static IndexPath forRowInSection(int64_t row, int64_t section) { return {section, row}; }
  static IndexPath forItemInSection(int64_t item, int64_t section) { return {section, item}; }
  int64_t item() const { return row; }

  friend bool operator==(const IndexPath&, const IndexPath&) = default;
  friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

}  // namespace kit
