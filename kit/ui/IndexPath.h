#pragma once
#include <compare>
#include <cstdint>

namespace kit {

// An item's place in a list of sections: (section, item). Orders by section, then item.
struct IndexPath {
  int64_t section = 0;
  int64_t item = 0;

  static IndexPath forItem(int64_t item, int64_t section) { return {section, item}; }
  static IndexPath forRow(int64_t row, int64_t section) { return {section, row}; }
  int64_t row() const { return item; }

  friend bool operator==(const IndexPath&, const IndexPath&) = default;
  friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};

}  // namespace kit
