#pragma once
#include <cstdint>
#include <string>

namespace quillmark {

// Totals of everything below a folder, at any depth: `count` items that are not folders and
// `size` bytes, the sum of every item's own size (folders included). Symbolic links count as
// items of their own and are never followed; items whose attributes cannot be read add 0, and
// folders that cannot be opened add nothing from inside them. A folder that cannot be read
// gives 0 and 0. Either out pointer may be null.
void subFileCountAndSubFileSizeForDirectory(int64_t* count, int64_t* size, const std::string& directory);

// A byte count as text: up to 1022 "N bytes", then "N.N KB", "N.N MB" and "N.N GB", each unit
// taken while the value stays below 1023.
std::string stringWithFileSize(int64_t bytes);

}  // namespace quillmark
