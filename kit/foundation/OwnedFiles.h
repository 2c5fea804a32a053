#pragma once
#include <string>

namespace kit {

// Files the program writes into folders that are not its own (the working copies and
// recordings in Documents) are noted, with which file they are (device, inode, size and
// modification time), in a ledger in its temporary folder. Such a file is the program's to
// replace or remove only while it is still the very file it wrote: a user's file of the same
// name, or the program's file changed since, is left alone.
struct OwnedFiles {
  static constexpr const char* kLedgerName = ".owned-files";
  // Notes the file at `path`, as it is now, as written by the program.
  static void noteWritten(const std::string& path);
  // Whether the file at `path` is still the very file the program wrote.
  static bool isOwned(const std::string& path);
  // Removes the file when it is the program's; false, and the file left, otherwise.
  static bool remove(const std::string& path);
  // Forgets the file (the program moved it elsewhere, or it is gone).
  static void forget(const std::string& path);
};

}  // namespace kit
