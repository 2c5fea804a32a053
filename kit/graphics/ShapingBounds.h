#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "kit/graphics/AttributedString.h"

namespace kit {

// What text may reach the shaper. A cluster of tens of thousands of combining marks after one
// letter makes shaping quadratic and overflows the shaper's mark attachment (it aborts), and a
// text without end takes as long to lay out. So the text that is laid out and drawn keeps at
// most kMaxJoining characters that join the one before into its cluster (the limit of the
// Unicode stream-safe format) and at most kMaxLength UTF-16 units; the rest is left out of the
// layout only. The text itself, as stored and edited, keeps every character.
//
// The excess marks are left out rather than split by U+034F COMBINING GRAPHEME JOINER as the
// stream-safe format does: that joiner extends the cluster too, so the cluster (and the time
// and overflow that come with it) would stay unbounded.
struct ShapingBounds {
  static constexpr size_t kMaxJoining = 30;
  static constexpr size_t kMaxLength = 20000;

  // Whether a character joins the one before it into one cluster: marks, characters with a
  // combining class, joiners, emoji modifiers and tags, and Hangul vowel and final jamo.
  static bool joinsPrevious(char32_t c);
  // The UTF-16 ranges of `text` that reach the shaper, in order.
  static std::vector<TextRange> keptRanges(const AttributedString& text);
  // The text as it reaches the shaper (the same text when nothing is left out).
  static AttributedString bounded(const AttributedString& text);
  // The same from the text's keptRanges.
  static AttributedString bounded(const AttributedString& text, const std::vector<TextRange>& kept);
  static std::string bounded(const std::string& utf8);
};

// Positions (UTF-16) in a text and in the text as it reaches the shaper, one to the other. What
// is left out ends a cluster (the marks past the limit) or the text (past the length), so it
// goes with what comes before it: its positions map to the shaped position just after what was
// kept of that cluster, and that shaped position maps back to the position after what was left
// out, where a new character starts.
class ShapedPositions {
 public:
  ShapedPositions() = default;
  // `kept`: the text's keptRanges; `length`: the text's length.
  ShapedPositions(std::vector<TextRange> kept, size_t length);
  size_t toShaped(size_t index) const;
  TextRange toShaped(TextRange range) const;
  size_t fromShaped(size_t index) const;
  TextRange fromShaped(TextRange range) const;

 private:
  std::vector<TextRange> kept_;
  std::vector<size_t> shapedStarts_;  // where each kept range starts in the shaped text
  size_t length_ = 0, shapedLength_ = 0;
};

}  // namespace kit
