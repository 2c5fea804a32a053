#pragma once
#include <optional>
#include <string>

#include "kit/foundation/Result.h"

namespace quillmark {

// A new project identifier: a fresh UUID in its 36-character upper-case text form; nothing
// when none can be made.
std::optional<std::string> uuidString();

// Installs a premade project that ships among the resources: copies the resource folder
// "Logo Preview Projects"/<name> into a new project folder Documents/"drawings"/<new id> and
// returns the new identifier. The copy goes into a staging folder beside the projects and is
// renamed into place only once every file is there, so a failed install leaves no half project.
class PremadeProjectControll {
 public:
  static constexpr const char* kResourceFolderName = "Logo Preview Projects";
  virtual ~PremadeProjectControll() = default;

  // Documents/"drawings".
  virtual std::string drawingsFolderURL();
  // The new project's identifier, or why nothing was installed: `name` must be a plain
  // resource name (one path component), name a premade project among the resources, and
  // every file of it must copy.
  virtual kit::Result<std::string> copyPremadeLogoToDirectoryWithLogoName(const std::string& name);
};

}  // namespace quillmark
