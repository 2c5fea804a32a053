/*
 * Cuts text down to what the shaper can take and translates positions between the full text and
 * the cut one. keptRanges picks the UTF-16 ranges to keep, bounded builds the shorter text from
 * them, and ShapedPositions turns the same ranges into a two-way map. The ranges must be in
 * ascending order without overlap, since both lookups are binary searches.
 */
#include "kit/graphics/ShapingBounds.h"

#include <glib.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "kit/foundation/UTF8.h"

namespace kit {

bool ShapingBounds::joinsPrevious(char32_t c) {
  if (c == 0x200C || c == 0x200D) return true;                       // zero-width (non-)joiner
  if (c >= 0x1F3FB && c <= 0x1F3FF) return true;                     // emoji skin tones
  if (c >= 0xE0020 && c <= 0xE007F) return true;                     // emoji tags
  if ((c >= 0x1160 && c <= 0x11FF) || (c >= 0xD7B0 && c <= 0xD7FF)) return true;  // jamo
  return g_unichar_ismark(gunichar(c)) || g_unichar_combining_class(gunichar(c)) != 0;
}

std::vector<TextRange> ShapingBounds::keptRanges(const AttributedString& text) {
  std::vector<TextRange> kept;
  const std::string_view s = text.string();
  size_t length = 0, joining = 0;
  // Adjacent characters extend the last range, so text with nothing left out yields a single
  // range, which bounded relies on to return early.
  auto keep = [&](size_t at, size_t units) {
    if (!kept.empty() && kept.back().end() == at) kept.back().length += units;
    else kept.push_back(TextRange{at, units});
    length += units;
  };
  for (size_t index = 0, end = text.length(); index < end;) {
    // One character: its UTF-16 units share a byte offset (a surrogate pair is two).
    const size_t b0 = text.byteOffset(index);
    size_t next = index + 1;
    while (next < end && text.byteOffset(next) == b0) ++next;
    const std::string_view bytes = s.substr(b0, text.byteOffset(next) - b0);
    size_t pos = 0;
    const char32_t c = bytes.empty() ? U'\0' : nextUTF8(bytes, pos);
    const size_t units = next - index;
    // Dropped characters still count, so after a letter and 40 marks the last ten marks go; the
    // next character that doesn't join resets the count.
    joining = joinsPrevious(c) ? joining + 1 : 0;
    if (joining <= kMaxJoining) {
      // Stops before a character that would not fit whole, so a surrogate pair is never split at
      // the limit.
      if (length + units > kMaxLength) break;
      keep(index, units);
    }
    index = next;
  }
  return kept;
}

AttributedString ShapingBounds::bounded(const AttributedString& text) {
  return bounded(text, keptRanges(text));
}

AttributedString ShapingBounds::bounded(const AttributedString& text, const std::vector<TextRange>& kept) {
  if (kept.size() == 1 && kept[0].location == 0 && kept[0].length == text.length()) return text;
  return text.joiningRanges(kept);
}

std::string ShapingBounds::bounded(const std::string& utf8) {
  return bounded(AttributedString(utf8)).string();
}

ShapedPositions::ShapedPositions(std::vector<TextRange> kept, size_t length)
    : kept_(std::move(kept)), length_(length) {
  shapedStarts_.reserve(kept_.size());
  // The start is stored before the length is added: ranges {0,31} and {41,1} give starts 0 and 31,
  // and a shaped length of 32.
  for (const TextRange& r : kept_) shapedStarts_.push_back(shapedLength_), shapedLength_ += r.length;
}

size_t ShapedPositions::toShaped(size_t index) const {
  // The last kept range that starts at or before the index; past its end lies what was left out.
  const auto after = std::upper_bound(kept_.begin(), kept_.end(), index,
                                      [](size_t i, const TextRange& r) { return i < r.location; });
  if (after == kept_.begin()) return 0;
  const size_t k = size_t(after - kept_.begin()) - 1;
  // With those ranges, index 35 is clamped to the first range's end and gives 31.
  return shapedStarts_[k] + std::min(index, kept_[k].end()) - kept_[k].location;
}

TextRange ShapedPositions::toShaped(TextRange range) const {
  // Clamping the length against what remains keeps start plus length from overflowing.
  const size_t start = std::min(range.location, length_);
  const size_t a = toShaped(start), b = toShaped(start + std::min(range.length, length_ - start));
  return {a, b - a};
}

size_t ShapedPositions::fromShaped(size_t index) const {
  // Also covers an empty map, where the search below would have no range to find.
  if (index >= shapedLength_) return length_;
  const size_t k = size_t(std::upper_bound(shapedStarts_.begin(), shapedStarts_.end(), index) - shapedStarts_.begin()) - 1;
  return kept_[k].location + (index - shapedStarts_[k]);
}

// Mapping both ends takes in what was left out between them: shaped {30,1} becomes {30,11}.
TextRange ShapedPositions::fromShaped(TextRange range) const {
  const size_t start = std::min(range.location, shapedLength_);
  const size_t a = fromShaped(start), b = fromShaped(start + std::min(range.length, shapedLength_ - start));
  return {a, b - a};
}

}  // namespace kit
