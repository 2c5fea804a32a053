#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kit/foundation/Result.h"

namespace kit {

// Files handed to other programs (mail attachments, a picture for the desktop's viewer): each
// hand-off gets a folder of its own in the application's tmp folder, removed when the hand-off
// is over (after a grace time, because some programs read the file only after the command that
// passed it on has returned), and in any case when the program exits normally.
class TemporaryFiles {
 public:
  // A new empty folder in Paths::temporary(), registered for removal at exit.
  static Result<std::string> makeFolder(const std::string& prefix);
  // Writes `bytes` as `fileName` (its last path component; a safe stand-in when it has none)
  // into `folder`. The file's path, or why not.
  static Result<std::string> write(const std::string& folder, const std::string& fileName,
                                   const std::vector<uint8_t>& bytes);
  // Removes the folder `seconds` later on the main run loop (at once for 0).
  static void removeLater(const std::string& folder, double seconds);
  // Removes every folder still registered (run at exit; tests call it).
  static void removeAll();
  // Folders made and not yet removed.
  static std::vector<std::string> pending();
  // Whether `folder` is one of them: a clean-up leaves it alone.
  static bool isPending(const std::string& folder);

  // Starts argv without a shell and later calls `done` (on any thread) with the exit status,
  // -1 when it could not be started.
  using Launcher = std::function<void(const std::vector<std::string>& argv, std::function<void(int status)> done)>;
  // Hands files in `folder` (may be empty: none) to a desktop program started by `launcher`.
  // `report` runs once on the main run loop: true when the program exited with 0 or is still
  // running after `wait` seconds (it has the files then), false when it failed before. The
  // folder goes `grace` seconds after the program exited with 0, at once after a failure.
  static void handOff(const Launcher& launcher, const std::vector<std::string>& argv, const std::string& folder,
                      double wait, double grace, std::function<void(bool ok)> report);
};

}  // namespace kit
