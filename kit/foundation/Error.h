#pragma once
#include <cstdint>
#include <string>

namespace kit {

// A failure reported to a completion handler: the area it comes from, a number within that
// area, and a sentence for the user (the platform's error objects).
struct Error {
  std::string domain;
  int64_t code = 0;
  std::string localizedDescription;

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace kit
