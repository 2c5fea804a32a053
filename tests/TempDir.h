#pragma once
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace qmtest {

// A new, empty folder in the system's temporary directory, named `prefix` and a unique
// suffix; empty when it could not be made. The caller removes it.
inline std::string makeTempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  return ::mkdtemp(tmpl.data()) ? tmpl : std::string();
}

}  // namespace qmtest
