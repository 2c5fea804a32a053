#pragma once
#include <cstdint>
#include <functional>
#include <string>

namespace quillmark {

// A new identifier for a project or a layer: a fresh random UUID in its 36-character text
// form, upper-case hexadecimal in groups of 8-4-4-4-12 joined by "-". Never the same twice.
std::string UUIDString();

// Where UUIDString() takes its identifiers from. Build tools that must write the same project
// folder on every run install a deterministic source; an empty function restores the random
// one. Installing is not meant to race with callers on other threads.
using UUIDStringSource = std::function<std::string()>;
void setUUIDStringSource(UUIDStringSource source);

// A source of identifiers in the same text form, drawn from `seed` and a counter: the same
// seed gives the same sequence, different seeds different ones. Each carries the random-UUID
// version and variant bits, so it parses as a UUID like any other.
UUIDStringSource seededUUIDStringSource(uint64_t seed);

}  // namespace quillmark
