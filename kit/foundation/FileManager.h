#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/foundation/Result.h"

namespace kit {

using Bytes = std::vector<uint8_t>;
// The outcome of a file operation that gives nothing back but success or a message.
using FileStatus = Result<std::monostate>;

struct FileAttributes {
  uint64_t size = 0;
  double modificationDate = 0;  // seconds since the Unix epoch
  bool isDirectory = false;
  bool isSymbolicLink = false;  // only from the link-attribute calls, which do not follow links
  // When the file system records one (seconds since the Unix epoch).
  std::optional<double> creationDate;
};

// A file from outside opened for reading: only a regular file (a link to one is fine), opened
// so that a pipe or a device in its place cannot block the open, and its size taken from the
// open file, so a file swapped in after a check cannot slip past the size limit.
class ReadableFile {
 public:
  static Result<ReadableFile> open(const std::string& path, uint64_t maxBytes);
  ReadableFile(ReadableFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
  ReadableFile& operator=(ReadableFile&& other) noexcept;
  ReadableFile(const ReadableFile&) = delete;
  ReadableFile& operator=(const ReadableFile&) = delete;
  ~ReadableFile();

  int fd() const { return fd_; }
  uint64_t size() const { return size_; }
  // Reads up to `n` bytes, fewer only at the end of the file; nothing on an error.
  std::optional<size_t> read(uint8_t* into, size_t n) const;

 private:
  ReadableFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  int fd_ = -1;
  uint64_t size_ = 0;
};

// The platform's file manager: plain file operations whose failures are values, never
// exceptions. Paths are plain strings; nothing here touches anything the caller did not name.
class FileManager {
 public:
  static FileManager& defaultManager();

  bool fileExistsAtPath(const std::string& path) const;
  bool fileExistsAtPathIsDirectory(const std::string& path, bool* isDirectory) const;
  bool isDirectory(const std::string& path) const;

  // The whole file, read through ReadableFile. Files larger than `maxBytes` are refused, so a
  // hostile file cannot make the caller allocate without bound.
  static constexpr uint64_t kDefaultMaxRead = 1ull << 30;
  Result<Bytes> contentsAtPath(const std::string& path, uint64_t maxBytes = kDefaultMaxRead) const;
  // Writes through a temporary sibling, flushed to disk, renamed over `path`, and flushes the
  // folder, so a reader sees either the old or the new file, never a part of one.
  FileStatus writeAtomically(const std::string& path, const Bytes& bytes) const;
  FileStatus writeAtomically(const std::string& path, const std::string& text) const;
  bool createFileAtPathContents(const std::string& path, const Bytes& bytes) const {
    return writeAtomically(path, bytes).ok();
  }

  // Succeeds when the folder already exists.
  FileStatus createDirectoryAtPathWithIntermediateDirectories(const std::string& path,
                                                              bool intermediates = true) const;
  // Files and folders (recursively). Removing nothing is a failure, as on the platform.
  FileStatus removeItemAtPath(const std::string& path) const;
  // Both fail when `to` exists already. Moving across file systems copies, then removes.
  FileStatus moveItemAtPathToPath(const std::string& from, const std::string& to) const;
  FileStatus copyItemAtPathToPath(const std::string& from, const std::string& to) const;
  // Entry names (not paths), sorted, without "." and "..".
  Result<std::vector<std::string>> contentsOfDirectoryAtPath(const std::string& path) const;
  Result<FileAttributes> attributesOfItemAtPath(const std::string& path) const;
  // The same for the item itself when it is a symbolic link (the link is not followed).
  Result<FileAttributes> linkAttributesOfItemAtPath(const std::string& path) const;

  // Walks every item below a folder, at any depth, in the order the file system lists them.
  // Symbolic links are items of their own and are never followed, so the walk stays inside the
  // folder and ends; a folder below that cannot be opened is skipped with everything in it.
  // `visit` gets each item's path relative to the folder and its attributes (nothing when they
  // cannot be read); returning false ends the walk. False when the folder cannot be opened.
  using ItemVisitor = std::function<bool(const std::string& relativePath, const std::optional<FileAttributes>&)>;
  bool enumerateItemsBelowPath(const std::string& path, const ItemVisitor& visit) const;

  // A path in the same folder as `path` that no file uses yet, for writing before a rename.
  std::string temporarySiblingPath(const std::string& path) const;
  // Flushes a folder's entries (after a rename in it). A file system that cannot flush a
  // folder (it keeps no separate entries to flush) counts as done.
  FileStatus syncDirectory(const std::string& dir) const;
};

// For failures that change nothing for the caller (a leftover that stays, a working copy that
// will be replaced): the failure goes to the console. Returns whether it succeeded.
bool logIfFailed(const FileStatus& status);

// Joins two path parts with one "/".
std::string pathByAppendingComponent(const std::string& base, const std::string& component);
std::string lastPathComponent(const std::string& path);
std::string pathByDeletingLastComponent(const std::string& path);

}  // namespace kit
