#pragma once
#include <string>

namespace quillmark {

// A new identifier for a project or a layer: a fresh random UUID in its 36-character text
// form, upper-case hexadecimal in groups of 8-4-4-4-12 joined by "-". Never the same twice.
std::string UUIDString();

}  // namespace quillmark
