/*
 * Keeps styled text as valid UTF-8, with a table of byte offsets by UTF-16 unit and a list of
 * attribute runs. Text from outside is sanitized first, and each change of the text rebuilds the
 * offsets, because length, clamping and position conversions all read them. Edits clamp their
 * range to whole characters, cut or shift the runs to fit and end in coalesce. The runs stay
 * sorted and adjoining from 0 to length, which lookup by index and the merging of neighbours rely
 * on.
 */
#include "kit/graphics/AttributedString.h"

#include <algorithm>
#include <cstdio>

namespace kit {

namespace {

// Two absent references are equal, one absent is not; otherwise the same object or equal contents
// will do.
bool sameRef(const Ref<ParagraphStyle>& a, const Ref<ParagraphStyle>& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->isEqual(*b);
}
bool sameRef(const Ref<Shadow>& a, const Ref<Shadow>& b) {
  if (!a || !b) return !a && !b;
  return a == b || a->isEqual(*b);
}

// Decodes one code point; invalid sequences count as one byte of U+FFFD.
size_t decode(const std::string& s, size_t i, uint32_t& cp) {
  unsigned char c = s[i];
  // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or an
  // impossible lead.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    cp = 0xFFFD;
    return 0;
  }
  if (n == 1) {
    cp = c;
    return 1;
  }
  // Keeps the lead byte's payload bits, then adds six per continuation byte: E2 82 AC gives 2,
  // then 130, then 8364 (U+20AC).
  cp = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char cc = s[i + k];
    if ((cc & 0xC0) != 0x80) {
      cp = 0xFFFD;
      return 0;
    }
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Indexed by sequence length: a smaller value is an overlong form, so C0 80 (value 0, below
  // 0x80) is refused, as are surrogates and values past U+10FFFF.
  static const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    cp = 0xFFFD;
    return 0;
  }
  return n;
}

// Valid UTF-8: malformed bytes become U+FFFD, so pango never sees broken text.
std::string sanitize(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    uint32_t cp;
    size_t n = decode(s, i, cp);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Only the bad byte is skipped, so what follows survives: E2 41 becomes U+FFFD and then "A".
      i += 1;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  return out;
}

void appendNumber(std::string& key, double v) {
  char buf[32];
  // 17 significant digits tell any two different doubles apart, so different sizes or spacings
  // cannot share a key.
  std::snprintf(buf, sizeof buf, "%.17g,", v);
  key += buf;
}

}  // namespace

// Counts each malformed byte as one unit, the same as the length after sanitize puts U+FFFD in its
// place.
size_t utf16Length(const std::string& utf8) {
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp;
    size_t k = decode(utf8, i, cp);
    n += cp >= 0x10000 ? 2 : 1;
    i += k ? k : 1;
  }
  return n;
}

bool TextAttributes::isEqual(const TextAttributes& o) const {
  return sameFont(font, o.font) && foregroundColor == o.foregroundColor &&
         strokeColor == o.strokeColor && strokeWidth == o.strokeWidth &&
         underlineStyle == o.underlineStyle && underlineColor == o.underlineColor &&
         sameRef(paragraphStyle, o.paragraphStyle) && sameRef(shadow, o.shadow) &&
         kern == o.kern && backgroundColor == o.backgroundColor;
}

void TextAttributes::merge(const TextAttributes& o) {
  if (o.font) font = o.font;
  if (o.foregroundColor) foregroundColor = o.foregroundColor;
  if (o.strokeColor) strokeColor = o.strokeColor;
  // Tests presence, not value: an explicit width of 0 replaces an earlier outline. Underline style
  // and kern work alike.
  if (o.strokeWidth) strokeWidth = o.strokeWidth;
  if (o.underlineStyle) underlineStyle = o.underlineStyle;
  if (o.underlineColor) underlineColor = o.underlineColor;
  if (o.paragraphStyle) paragraphStyle = o.paragraphStyle;
  if (o.shadow) shadow = o.shadow;
  if (o.kern) kern = o.kern;
  if (o.backgroundColor) backgroundColor = o.backgroundColor;
}

AttributedString::AttributedString(std::string utf8, TextAttributes attributes)
    : text_(sanitize(utf8)) {
  rebuildOffsets();
  // Empty text gets no run, so the attributes passed with it are dropped.
  if (length() > 0) runs_.push_back(Run{{0, length()}, std::move(attributes)});
}

void AttributedString::rebuildOffsets() {
  offsets_.clear();
  for (size_t i = 0; i < text_.size();) {
    uint32_t cp;
    size_t n = decode(text_, i, cp);
    if (n == 0) n = 1;
    offsets_.push_back(i);
    // The second entry stands for the trailing surrogate. For "a" and a four-byte character the
    // table is 0, 1, 1, 5, which makes the length 3.
    if (cp >= 0x10000) offsets_.push_back(i);
    i += n;
  }
  offsets_.push_back(text_.size());
}

size_t AttributedString::byteOffset(size_t index) const {
  if (offsets_.empty()) return 0;
  return offsets_[std::min(index, offsets_.size() - 1)];
}

size_t AttributedString::utf16Index(size_t byte) const {
  if (offsets_.empty()) return 0;
  // Finds the last entry at or before the byte, then steps back from a trailing surrogate to the
  // leading one. With the table 0, 1, 1, 5, byte 3 gives entry 2 and then index 1.
  auto it = std::upper_bound(offsets_.begin(), offsets_.end(), byte);
  size_t idx = size_t(it - offsets_.begin());
  idx = idx == 0 ? 0 : idx - 1;
  while (idx > 0 && offsets_[idx - 1] == offsets_[idx]) --idx;
  return idx;
}

TextRange AttributedString::clampRange(TextRange r) const {
  size_t len = length();
  size_t start = utf16Index(byteOffset(std::min(r.location, len)));
  // Compares with the room left instead of adding first, so a huge length cannot overflow.
  size_t endIdx = r.location > len || r.length > len - std::min(r.location, len)
                      ? len
                      : r.location + r.length;
  // An end inside a surrogate pair takes the whole character.
  size_t endByte = byteOffset(endIdx);
  size_t end = utf16Index(endByte);
  // The conversion moved the end back to the start of a pair, so step over both units: with
  // offsets 0, 1, 1, 5 the range (1, 1) becomes (1, 2).
  if (end < endIdx) end = std::min(len, end + 2);
  return {start, end >= start ? end - start : 0};
}

const TextAttributes& AttributedString::attributesAt(size_t index, TextRange* eff) const {
  static const TextAttributes none;
  if (runs_.empty()) {
    if (eff) *eff = {0, length()};
    return none;
  }
  auto it = std::upper_bound(runs_.begin(), runs_.end(), index,
                             [](size_t i, const Run& r) { return i < r.range.location; });
  // The run before the first one that starts past the index holds it; an index past the end gets
  // the last run. The reference lasts only until the runs change.
  const Run& run = it == runs_.begin() ? runs_.front() : *(it - 1);
  if (eff) *eff = run.range;
  return run.attributes;
}

// Cuts the run that has the index strictly inside it; an index on a run's edge changes nothing.
// The tail is built before the head is shortened, since end() depends on the length.
void AttributedString::splitAt(size_t index) {
  for (size_t i = 0; i < runs_.size(); ++i) {
    Run& r = runs_[i];
    if (index > r.range.location && index < r.range.end()) {
      Run tail{{index, r.range.end() - index}, r.attributes};
      r.range.length = index - r.range.location;
      runs_.insert(runs_.begin() + long(i) + 1, std::move(tail));
      return;
    }
  }
}

// Drops empty runs and joins equal neighbours by adding lengths alone, so the runs must already be
// sorted and adjoining. A joined run keeps the first one's style objects.
void AttributedString::coalesce() {
  std::vector<Run> out;
  for (auto& r : runs_) {
    if (r.range.length == 0) continue;
    if (!out.empty() && out.back().attributes.isEqual(r.attributes))
      out.back().range.length += r.range.length;
    else
      out.push_back(std::move(r));
  }
  runs_ = std::move(out);
}

void AttributedString::setAttributes(const TextAttributes& a, TextRange range) {
  range = clampRange(range);
  if (range.length == 0) return;
  // After both cuts each run lies wholly inside or outside the range, so the loop can restyle
  // whole runs.
  splitAt(range.location);
  splitAt(range.end());
  for (auto& r : runs_)
    if (r.range.location >= range.location && r.range.end() <= range.end()) r.attributes = a;
  coalesce();
}

void AttributedString::addAttributes(const TextAttributes& a, TextRange range) {
  range = clampRange(range);
  if (range.length == 0) return;
  splitAt(range.location);
  splitAt(range.end());
  for (auto& r : runs_)
    if (r.range.location >= range.location && r.range.end() <= range.end())
      r.attributes.merge(a);
  coalesce();
}

void AttributedString::replaceCharacters(TextRange range, const std::string& utf8) {
  range = clampRange(range);
  std::string insert = sanitize(utf8);
  size_t insertLen = utf16Length(insert);
  TextAttributes attrs;
  if (!runs_.empty()) {
    // With nothing replaced at position 0 there is no character before, so the first character's
    // attributes are used.
    size_t at = range.length > 0 ? range.location : (range.location > 0 ? range.location - 1 : 0);
    attrs = attributesAt(at);
  }
  // Both byte offsets must be read before the text changes and the table is rebuilt.
  size_t b0 = byteOffset(range.location), b1 = byteOffset(range.end());
  text_.replace(b0, b1 - b0, insert);
  rebuildOffsets();
  // Keep what lies before and after the replaced range; the insertion gets its own run.
  std::vector<Run> out;
  for (const auto& r : runs_) {
    size_t s = r.range.location, e = r.range.end();
    if (s < range.location) out.push_back(Run{{s, std::min(e, range.location) - s}, r.attributes});
    if (e > range.end()) {
      size_t ps = std::max(s, range.end());
      // Shifts what follows by the change in length: replacing (3, 2) in a run (0, 10) with 4
      // units leaves (0, 3) and moves the rest to (7, 5).
      out.push_back(Run{{ps - range.length + insertLen, e - ps}, r.attributes});
    }
  }
  if (insertLen > 0) out.push_back(Run{{range.location, insertLen}, attrs});
  // The insertion was added last and must go between the kept pieces before coalesce.
  std::sort(out.begin(), out.end(),
            [](const Run& x, const Run& y) { return x.range.location < y.range.location; });
  runs_ = std::move(out);
  coalesce();
}

void AttributedString::append(const AttributedString& other) {
  // Read before rebuildOffsets, which makes length() include the added text.
  size_t base = length();
  text_ += other.text_;
  rebuildOffsets();
  for (const auto& r : other.runs_)
    runs_.push_back(Run{{base + r.range.location, r.range.length}, r.attributes});
  coalesce();
}

AttributedString AttributedString::substring(TextRange range) const {
  range = clampRange(range);
  AttributedString out;
  size_t b0 = byteOffset(range.location), b1 = byteOffset(range.end());
  out.text_ = text_.substr(b0, b1 - b0);
  out.rebuildOffsets();
  for (const auto& r : runs_) {
    size_t s = std::max(r.range.location, range.location);
    size_t e = std::min(r.range.end(), range.end());
    // Keeps the overlap of run and range, counted from the start of the range.
    if (e > s) out.runs_.push_back(Run{{s - range.location, e - s}, r.attributes});
  }
  return out;
}

AttributedString AttributedString::joiningRanges(const std::vector<TextRange>& ranges) const {
  AttributedString out;
  // `run` only moves forward, so ranges must come in order. The inner loop uses its own index
  // because one run can reach into several ranges.
  size_t run = 0, base = 0;
  for (TextRange range : ranges) {
    range = clampRange(range);
    out.text_.append(text_, byteOffset(range.location), byteOffset(range.end()) - byteOffset(range.location));
    while (run < runs_.size() && runs_[run].range.end() <= range.location) ++run;
    for (size_t r = run; r < runs_.size() && runs_[r].range.location < range.end(); ++r) {
      const size_t s = std::max(runs_[r].range.location, range.location);
      const size_t e = std::min(runs_[r].range.end(), range.end());
      if (e > s) out.runs_.push_back(Run{{base + s - range.location, e - s}, runs_[r].attributes});
    }
    base += range.length;
  }
  out.rebuildOffsets();
  // Pieces of one run, cut apart by a gap between ranges, now touch and are joined again.
  out.coalesce();
  return out;
}

// Colours, strokes, underlines and shadows are left out, so texts with the same run ranges that
// differ only in these share a key. Style values are read now, so a style changed in place gives a
// new key.
std::string AttributedString::layoutKey() const {
  std::string key = text_;
  key += '\x1f';
  for (const auto& r : runs_) {
    const auto& a = r.attributes;
    appendNumber(key, double(r.range.location));
    appendNumber(key, double(r.range.length));
    if (a.font) {
      key += a.font->fontName();
      key += ':';
      appendNumber(key, a.font->pointSize());
    }
    key += '|';
    // The bars mark each field's place, so an absent kern ("||") differs from a kern of 0
    // ("|0,|").
    if (a.kern) appendNumber(key, *a.kern);
    key += '|';
    if (const auto& p = a.paragraphStyle) {
      appendNumber(key, int(p->alignment));
      appendNumber(key, p->lineSpacing);
      appendNumber(key, p->paragraphSpacing);
      appendNumber(key, int(p->lineBreakMode));
    }
    key += ';';
  }
  return key;
}

bool AttributedString::isEqual(const AttributedString& o) const {
  // Runs can be compared one by one because coalesce leaves equal styling cut the same way; the
  // offsets follow from the text.
  if (text_ != o.text_ || runs_.size() != o.runs_.size()) return false;
  for (size_t i = 0; i < runs_.size(); ++i)
    if (!(runs_[i].range == o.runs_[i].range) ||
        !runs_[i].attributes.isEqual(o.runs_[i].attributes))
      return false;
  return true;
}

}  // namespace kit
