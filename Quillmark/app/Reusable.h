#pragma once
#include <concepts>
#include <string>

namespace quillmark {

// A table cell class as the rows see it: it can describe its type the way the platform prints
// a class name ("TapActionCell", or "(TapActionCell in _1A2B3C)" for a file-private class).
template <class T>
concept Reusable = requires {
  { T::typeDescription() } -> std::convertible_to<std::string>;
};

// The reuse identifier derived from a type description: the bare class name when the
// description has the file-private form "(Name in _1A2B)" (any letter case), else the
// description unchanged.
std::string typeReuseIdentifier(const std::string& typeDescription);

template <Reusable T>
std::string typeReuseIdentifier() {
  return typeReuseIdentifier(std::string(T::typeDescription()));
}

}  // namespace quillmark
