#include "Quillmark/app/Reusable.h"

namespace quillmark {

namespace {

bool isWord(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// Matches the whole text against ^\(([\w\d]+)\sin\s_[0-9A-F]+\)$ ignoring case, by hand: the
// pattern is fixed and a hand matcher cannot fail to build.
std::string typeReuseIdentifier(const std::string& d) {
  size_t i = 0;
  const size_t n = d.size();
  if (i >= n || d[i] != '(') return d;
  ++i;
  const size_t nameStart = i;
  while (i < n && isWord(d[i])) ++i;
  const size_t nameEnd = i;
  if (nameEnd == nameStart) return d;
  if (i >= n || !isSpace(d[i])) return d;
  ++i;
  if (i + 1 >= n || (d[i] != 'i' && d[i] != 'I') || (d[i + 1] != 'n' && d[i + 1] != 'N')) return d;
  i += 2;
  if (i >= n || !isSpace(d[i])) return d;
  ++i;
  if (i >= n || d[i] != '_') return d;
  ++i;
  const size_t hexStart = i;
  while (i < n && isHex(d[i])) ++i;
  if (i == hexStart) return d;
  if (i + 1 != n || d[i] != ')') return d;
  return d.substr(nameStart, nameEnd - nameStart);
}

}  // namespace quillmark
