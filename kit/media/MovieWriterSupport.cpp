/*
 * Puts a finished file in place by flush, rename and folder flush, and clears temporaries whose
 * process is gone, judged by the process id in their names.
 */
#include "kit/media/MovieWriterSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "kit/foundation/FileManager.h"

namespace kit::av {

void quietLogs() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_WARNING); });
}

std::string publishFile(const std::string& tempPath, const std::string& finalPath) {
  int fd = ::open(tempPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "Cannot open " + tempPath + ": " + std::strerror(errno);
  // The error is kept before close, which may overwrite errno.
  int syncErr = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  if (syncErr) return "Cannot flush " + tempPath + ": " + std::strerror(syncErr);
  if (::rename(tempPath.c_str(), finalPath.c_str()) != 0)
    return "Cannot rename " + tempPath + " to " + finalPath + ": " + std::strerror(errno);
  // The movie is in place but maybe not yet on the disk.
  if (auto synced = FileManager::defaultManager().syncDirectory(pathByDeletingLastComponent(finalPath)); !synced)
    return synced.error();
  return {};
}

void removeLeftoverTemporaries(const std::string& finalPath) {
  auto& fm = FileManager::defaultManager();
  const std::string parent = pathByDeletingLastComponent(finalPath);
  const std::string dir = parent.empty() ? std::string(".") : parent;
  const std::string prefix = lastPathComponent(finalPath) + ".tmp-";
  auto names = fm.contentsOfDirectoryAtPath(dir);
  if (!names) return;
  for (const auto& name : *names) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    char* end = nullptr;
    long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    // For "a.mp4.tmp-812-x" the parse gives 812 and stops at the dash. Names without digits give
    // 0, which kill would take as the whole process group, so they must be skipped first.
    if (pid <= 0 || pid == long(::getpid()) || *end != '-') continue;
    // Signal 0 only tests for existence; any error but ESRCH, such as EPERM, counts as still
    // running.
    if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue;  // its writer may still run
    ::unlink(pathByAppendingComponent(dir, name).c_str());
  }
}

}  // namespace kit::av
