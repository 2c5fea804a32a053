/*
 * Carries out file operations with POSIX calls and std::filesystem and reports failures as values,
 * mostly with a message naming the path and the reason. Reads go through an owned descriptor that
 * is opened first and checked afterwards, so the checks and the reads concern the same file.
 * Atomic writes fill a temporary sibling, flush and close it, rename it over the target and then
 * flush the folder. The directory walk keeps its own stack of open folders. The manager has no
 * fields; what calls share is the counter and salt behind temporary names.
 */
#include "kit/foundation/FileManager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

#include "kit/foundation/Log.h"

namespace fs = std::filesystem;

namespace kit {
namespace {

FileStatus ok() { return FileStatus(std::monostate{}); }
FileStatus failure(const std::string& what, const std::string& path, int err) {
  return FileStatus::failure(what + " " + path + ": " + std::strerror(err));
}
FileStatus failure(const std::string& what, const std::string& path, const std::error_code& ec) {
  return FileStatus::failure(what + " " + path + ": " + ec.message());
}

// Loops because write may take only part of the buffer. EINTR means a signal came before anything
// was written, so the same range is tried again. After false, errno still holds the reason for the
// caller.
bool writeAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace

FileManager& FileManager::defaultManager() {
  static FileManager manager;
  return manager;
}

// stat follows links, so a link whose target is gone counts as absent.
bool FileManager::fileExistsAtPath(const std::string& path) const {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool FileManager::fileExistsAtPathIsDirectory(const std::string& path, bool* isDir) const {
  struct stat st;
  // isDir may be null; otherwise it is set on both outcomes, so a caller never reads a stale
  // value.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    if (isDir) *isDir = false;
    return false;
  }
  if (isDir) *isDir = S_ISDIR(st.st_mode);
  return true;
}

bool FileManager::isDirectory(const std::string& path) const {
  bool dir = false;
  return fileExistsAtPathIsDirectory(path, &dir) && dir;
}

Result<ReadableFile> ReadableFile::open(const std::string& path, uint64_t maxBytes) {
  using R = Result<ReadableFile>;
  // O_NONBLOCK: opening a named pipe waits for a writer, and a device may never answer.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return R::failure("Cannot open " + path + ": " + std::strerror(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return R::failure("Not a file: " + path);
  }
  if (st.st_size < 0 || uint64_t(st.st_size) > maxBytes) {
    ::close(fd);
    return R::failure("File too large: " + path);
  }
  // From here the object owns the descriptor; the failing branches above had to close it
  // themselves.
  return ReadableFile(fd, uint64_t(st.st_size));
}

ReadableFile& ReadableFile::operator=(ReadableFile&& other) noexcept {
  // Without this test, assigning an object to itself would close its own descriptor.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    size_ = other.size_;
    // One owner per descriptor: if both objects closed it, the second close could hit an unrelated
    // file that has since been given the same number.
    other.fd_ = -1;
  }
  return *this;
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Repeats because a single read may return less than asked for. After an error the bytes already
// fetched are not reported, although the file position has moved past them.
std::optional<size_t> ReadableFile::read(uint8_t* into, size_t n) const {
  size_t got = 0;
  while (got < n) {
    ssize_t r = ::read(fd_, into + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (r == 0) break;
    got += size_t(r);
  }
  return got;
}

Result<Bytes> FileManager::contentsAtPath(const std::string& path, uint64_t maxBytes) const {
  auto file = ReadableFile::open(path, maxBytes);
  if (!file) return Result<Bytes>::failure(file.error());
  Bytes out;
  out.reserve(size_t(file->size()));
  uint8_t buf[65536];
  for (;;) {
    auto r = file->read(buf, sizeof buf);
    if (!r) return Result<Bytes>::failure("Cannot read " + path + ": " + std::strerror(errno));
    if (*r == 0) break;
    if (out.size() + *r > maxBytes) return Result<Bytes>::failure("File too large: " + path);  // it grew while read
    out.insert(out.end(), buf, buf + *r);
    // A short chunk means the end of the file, so no further read is needed. A file of exactly
    // 65536 bytes takes a second pass, which gets 0 and leaves through the test above.
    if (*r < sizeof buf) break;
  }
  return out;
}

FileStatus FileManager::writeAtomically(const std::string& path, const Bytes& bytes) const {
  if (path.empty()) return FileStatus::failure("Cannot write to an empty path");
  const std::string temp = temporarySiblingPath(path);
  // O_EXCL makes the open fail if the name was taken after temporarySiblingPath looked, rather
  // than writing into someone else's file.
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return failure("Cannot create", temp, errno);
  // The data must be on disk before the rename; otherwise a crash could leave the final name on a
  // file with missing contents.
  if (!writeAll(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) {
    // Saved at once, since close and unlink may change errno before the message is built.
    int err = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    return failure("Cannot write", temp, err);
  }
  // Some file systems report a failed write only at close, so the result is checked before the old
  // file is replaced.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return failure("Cannot write", temp, err);
  }
  // rename swaps the name in one step, but only within one file system, which is why the temporary
  // file sits beside the target.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(temp.c_str());
    return failure("Cannot replace", path, err);
  }
  // Renamed but maybe not yet on the disk: the caller must not count on it.
  return syncDirectory(pathByDeletingLastComponent(path));
}

FileStatus FileManager::writeAtomically(const std::string& path, const std::string& text) const {
  return writeAtomically(path, Bytes(text.begin(), text.end()));
}

FileStatus FileManager::createDirectoryAtPathWithIntermediateDirectories(const std::string& path,
                                                                         bool intermediates) const {
  if (path.empty()) return FileStatus::failure("Cannot create a folder at an empty path");
  std::error_code ec;
  if (intermediates) {
    fs::create_directories(path, ec);
  } else {
    fs::create_directory(path, ec);
  }
  if (ec) return failure("Cannot create folder", path, ec);
  // A folder that already exists sets no error, so this confirms that a folder really stands at
  // the path. A link to a folder passes, because isDirectory follows links.
  if (!isDirectory(path)) return FileStatus::failure("Not a folder: " + path);
  return ok();
}

FileStatus FileManager::removeItemAtPath(const std::string& path) const {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link with a missing target can still be removed;
  // remove_all then deletes the link and not what it points to.
  if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) {
    return FileStatus::failure("No such file: " + path);
  }
  fs::remove_all(path, ec);
  if (ec) return failure("Cannot remove", path, ec);
  return ok();
}

FileStatus FileManager::moveItemAtPathToPath(const std::string& from, const std::string& to) const {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(from, ec))) return FileStatus::failure("No such file: " + from);
  // rename would silently replace an existing file, so the target is looked for first.
  if (fs::exists(fs::symlink_status(to, ec))) return FileStatus::failure("File exists: " + to);
  if (::rename(from.c_str(), to.c_str()) == 0) return ok();
  // EXDEV means the two paths lie on different file systems, the one case where copying can help.
  if (errno != EXDEV) return failure("Cannot move", from, errno);
  FileStatus copied = copyItemAtPathToPath(from, to);
  // The source is removed only after a complete copy, so a failed copy does not lose it.
  if (!copied) return copied;
  return removeItemAtPath(from);
}

FileStatus FileManager::copyItemAtPathToPath(const std::string& from, const std::string& to) const {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(from, ec))) return FileStatus::failure("No such file: " + from);
  if (fs::exists(fs::symlink_status(to, ec))) return FileStatus::failure("File exists: " + to);
  // copy_symlinks recreates links as links; without it their targets would be copied in their
  // place.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  if (ec) return failure("Cannot copy", from, ec);
  return ok();
}

Result<std::vector<std::string>> FileManager::contentsOfDirectoryAtPath(const std::string& path) const {
  using R = Result<std::vector<std::string>>;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return R::failure("Cannot list " + path + ": " + ec.message());
  std::vector<std::string> names;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return R::failure("Cannot list " + path + ": " + ec.message());
    names.push_back(it->path().filename().string());
  }
  // A failing increment turns the iterator into the end iterator, so the loop simply stops. This
  // check keeps a partly read folder from passing as a full list.
  if (ec) return R::failure("Cannot list " + path + ": " + ec.message());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// Attributes of `path` relative to the folder `dir`, the creation date included where the
// file system records it (a zero birth time counts as not recorded).
std::optional<FileAttributes> attributesAt(int dir, const char* path, int flags) {
  FileAttributes a;
  struct statx sx;
  if (::statx(dir, path, flags | AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &sx) == 0) {
    a.size = sx.stx_size;
    // Seconds and nanoseconds share one double. Near 1.7e9 seconds its steps are about 2.4e-7, so
    // the last nanosecond digits are lost.
    a.modificationDate = double(sx.stx_mtime.tv_sec) + double(sx.stx_mtime.tv_nsec) * 1e-9;
    a.isDirectory = S_ISDIR(sx.stx_mode);
    a.isSymbolicLink = S_ISLNK(sx.stx_mode);
    if ((sx.stx_mask & STATX_BTIME) && (sx.stx_btime.tv_sec != 0 || sx.stx_btime.tv_nsec != 0))
      a.creationDate = double(sx.stx_btime.tv_sec) + double(sx.stx_btime.tv_nsec) * 1e-9;
    return a;
  }
  // Other errors, such as a missing item, concern the item itself, so asking again with fstatat
  // would not help.
  if (errno != ENOSYS && errno != EPERM) return std::nullopt;
  // Kernels or sandboxes without statx: no creation date.
  struct stat st;
  if (::fstatat(dir, path, &st, flags) != 0) return std::nullopt;
  a.size = uint64_t(st.st_size);
  a.modificationDate = double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9;
  a.isDirectory = S_ISDIR(st.st_mode);
  a.isSymbolicLink = S_ISLNK(st.st_mode);
  return a;
}

// Folders open at once during a walk; deeper folders are skipped rather than running out of
// file descriptors.
constexpr size_t kMaxWalkDepth = 256;

}  // namespace

Result<FileAttributes> FileManager::attributesOfItemAtPath(const std::string& path) const {
  auto a = path.empty() ? std::nullopt : attributesAt(AT_FDCWD, path.c_str(), 0);
  if (!a) return Result<FileAttributes>::failure("No such file: " + path);
  return *a;
}

Result<FileAttributes> FileManager::linkAttributesOfItemAtPath(const std::string& path) const {
  auto a = path.empty() ? std::nullopt : attributesAt(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW);
  if (!a) return Result<FileAttributes>::failure("No such file: " + path);
  return *a;
}

// Walks depth first with a stack in place of recursion. The top level is the folder being read,
// and a subfolder is pushed as soon as it is reported, so its items come before the rest of its
// parent's. With "b" inside "a", the visitor gets "a" and then "a/b".
bool FileManager::enumerateItemsBelowPath(const std::string& path, const ItemVisitor& visit) const {
  if (path.empty()) return false;
  const int root = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return false;
  // On success the stream owns the descriptor and closedir closes it; on failure it is still ours
  // to close.
  DIR* rootDir = ::fdopendir(root);
  if (!rootDir) {
    ::close(root);
    return false;
  }
  struct Level {
    DIR* dir;
    std::string prefix;
  };
  std::vector<Level> stack{{rootDir, ""}};
  bool going = true;
  while (!stack.empty() && going) {
    DIR* dir = stack.back().dir;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      // The end, or a folder that fails part way: what was read counts.
      ::closedir(dir);
      stack.pop_back();
      continue;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    const std::string relative = stack.back().prefix + name;
    const int fd = ::dirfd(dir);
    // Looked up relative to the open folder, so renaming a parent during the walk does not lead to
    // another place.
    const auto attributes = attributesAt(fd, name, AT_SYMLINK_NOFOLLOW);
    going = !visit || visit(relative, attributes);
    // The root counts as one level: a folder found while 256 are open is still reported but not
    // entered.
    if (!going || !attributes || !attributes->isDirectory || stack.size() >= kMaxWalkDepth) continue;
    // O_NOFOLLOW: a folder swapped for a link meanwhile is not entered.
    const int sub = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    DIR* subDir = ::fdopendir(sub);
    if (!subDir) {
      ::close(sub);
      continue;
    }
    stack.push_back({subDir, relative + "/"});
  }
  // Levels are left here only when the visitor ended the walk early; their streams still need
  // closing. The result is true in that case as well.
  for (auto& level : stack) ::closedir(level.dir);
  return true;
}

// The process id separates running programs, the counter separates calls within one, and the salt
// helps when a later run gets the same id. For "notes.txt", process 812, counter 0 and salt
// 1234567, the name is "notes.txt.tmp-812-0-234567".
std::string FileManager::temporarySiblingPath(const std::string& path) const {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t salt = std::random_device{}();
  for (;;) {
    std::string candidate = path + ".tmp-" + std::to_string(::getpid()) + "-" +
                            std::to_string(counter.fetch_add(1)) + "-" + std::to_string(salt % 1000000);
    if (!fileExistsAtPath(candidate)) return candidate;
  }
}

FileStatus FileManager::syncDirectory(const std::string& dir) const {
  // A bare name such as "notes.txt" has an empty parent path, which here means the working folder.
  const std::string path = dir.empty() ? "." : dir;
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failure("Cannot open folder", path, errno);
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (err == EINVAL || err == ENOTSUP) err = 0;
  if (err) return failure("Cannot flush folder", path, err);
  return ok();
}

bool logIfFailed(const FileStatus& status) {
  if (!status) log(status.error());
  return status.ok();
}

// Trims slashes where the parts meet: "a//" and "/b" give "a/b". The root keeps its one slash, so
// "/" and "b" give "/b". If either part is empty, the other comes back unchanged.
std::string pathByAppendingComponent(const std::string& base, const std::string& component) {
  if (base.empty()) return component;
  if (component.empty()) return base;
  std::string out = base;
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  size_t start = 0;
  while (start < component.size() && component[start] == '/') ++start;
  if (out != "/") out += '/';
  return out + component.substr(start);
}

// Trailing slashes are ignored: "a/b/" gives "b". A path without a slash is returned whole, and
// "/" gives "/".
std::string lastPathComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos || p == "/") return p;
  return p.substr(slash + 1);
}

// "/a/b/" gives "/a" and "/a" gives "/". A bare name gives an empty string, which syncDirectory
// reads as the working folder.
std::string pathByDeletingLastComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  size_t slash = p.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

}  // namespace kit
