#pragma once
#include <cstdint>
#include <string>

namespace quillmark {

// A titled link with an image name and a place in a list. Nothing uses it yet.
struct Item {
  std::string title;
  std::string link;
  std::string image;
  int64_t place = 0;
};

}  // namespace quillmark
