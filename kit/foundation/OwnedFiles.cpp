/*
 * Keeps a ledger on disk of files the program wrote, and compares a file's present identity with
 * the noted one before claiming or removing it. Nothing is cached: each public call takes
 * gOwnedMutex, reads the ledger afresh and, if it changes an entry, writes the whole of it back.
 * The ledger lies in Paths::temporary(), so a change of home also changes which ledger is used.
 */
#include "kit/foundation/OwnedFiles.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "kit/foundation/FileManager.h"
#include "kit/foundation/Paths.h"

namespace kit {
namespace {

std::mutex gOwnedMutex;

struct FileIdentity {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// lstat does not follow links, so a symbolic link put in the file's place has no identity, just
// like a folder or a missing file.
std::optional<FileIdentity> identityOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
  return FileIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                  int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::string ledgerPath() { return pathByAppendingComponent(Paths::temporary(), OwnedFiles::kLedgerName); }

// One line per file: device, inode, size, modification time, then the path.
std::map<std::string, FileIdentity> readLedger() {
  std::map<std::string, FileIdentity> out;
  auto bytes = FileManager::defaultManager().contentsAtPath(ledgerPath(), 1 << 20);
  if (!bytes) return out;
  std::istringstream in(std::string(bytes->begin(), bytes->end()));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    FileIdentity id;
    std::string path;
    if (!(fields >> id.device >> id.inode >> id.size >> id.modified)) continue;
    // Eats the single space after the time; getline then takes the rest, so a path may itself
    // contain or begin with spaces.
    fields.get();
    std::getline(fields, path);
    if (!path.empty()) out[path] = id;
  }
  return out;
}

void writeLedger(const std::map<std::string, FileIdentity>& ledger) {
  std::string text;
  for (const auto& [path, id] : ledger) {
    // A newline in the path would split its entry over two lines, so such a file is not recorded
    // and counts as not owned after the next read.
    if (path.find('\n') != std::string::npos) continue;
    text += std::to_string(id.device) + " " + std::to_string(id.inode) + " " + std::to_string(id.size) + " " +
            std::to_string(id.modified) + " " + path + "\n";
  }
  (void)FileManager::defaultManager().writeAtomically(ledgerPath(), text);
}

}  // namespace

void OwnedFiles::noteWritten(const std::string& path) {
  std::lock_guard<std::mutex> lock(gOwnedMutex);
  auto ledger = readLedger();
  if (auto id = identityOf(path)) {
    ledger[path] = *id;
  } else {
    // No regular file is there now, so an older entry must not linger.
    ledger.erase(path);
  }
  writeLedger(ledger);
}

bool OwnedFiles::isOwned(const std::string& path) {
  std::lock_guard<std::mutex> lock(gOwnedMutex);
  const auto ledger = readLedger();
  auto it = ledger.find(path);
  auto id = identityOf(path);
  return it != ledger.end() && id && *id == it->second;
}

bool OwnedFiles::remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(gOwnedMutex);
  auto ledger = readLedger();
  auto it = ledger.find(path);
  auto id = identityOf(path);
  // The test of isOwned is repeated here because calling it would lock gOwnedMutex a second time.
  if (it == ledger.end() || !id || !(*id == it->second)) return false;
  const bool removed = FileManager::defaultManager().removeItemAtPath(path).ok();
  if (removed) {
    ledger.erase(path);
    writeLedger(ledger);
  }
  return removed;
}

void OwnedFiles::forget(const std::string& path) {
  std::lock_guard<std::mutex> lock(gOwnedMutex);
  auto ledger = readLedger();
  if (ledger.erase(path)) writeLedger(ledger);
}

}  // namespace kit
