/*
 * Gives each hand-off a folder under a unique name and keeps the set of those not yet removed. A
 * folder enters the set before it exists on disk and leaves it before it is deleted, under one
 * mutex, so whoever takes the name out is the one who deletes it. handOff ties a folder's life to
 * the program that reads it.
 */
#include "kit/services/TemporaryFiles.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "kit/foundation/FileManager.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UUID.h"
#include "kit/foundation/WriteClaim.h"

namespace kit {

namespace {

struct Registry {
  std::mutex mutex;
  std::set<std::string> folders;
  // What a normal exit leaves behind is removed then.
  ~Registry() { removeEverything(); }
  void removeEverything() {
    // The names are swapped out under the lock and deleted after it is released, so slow file work
    // does not hold up other threads that need the set.
    std::set<std::string> all;
    {
      std::lock_guard<std::mutex> lock(mutex);
      all.swap(folders);
    }
    // Nothing more can be done about a folder that stays: it lies in the temporary folder,
    // which the application empties on its next start. (At exit not even the console is left.)
    for (const auto& f : all) (void)FileManager::defaultManager().removeItemAtPath(f);
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

void removeNow(const std::string& folder) {
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    // A name that is not registered is left alone: a second removal, or one after removeAll, does
    // nothing, and a folder from elsewhere is not deleted here.
    if (!registry().folders.erase(folder)) return;
  }
  auto& fm = FileManager::defaultManager();
  if (fm.fileExistsAtPath(folder)) logIfFailed(fm.removeItemAtPath(folder));
}

}  // namespace

Result<std::string> TemporaryFiles::makeFolder(const std::string& prefix) {
  // Registered while it is made, under a claim: the clean-up never takes a folder in use.
  WriteClaim claim;
  const std::string folder = pathByAppendingComponent(Paths::temporary(), prefix + "-" + UUID().UUIDString());
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().folders.insert(folder);
  }
  auto made = FileManager::defaultManager().createDirectoryAtPathWithIntermediateDirectories(folder);
  if (!made) {
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().folders.erase(folder);
    return Result<std::string>::failure(made.error());
  }
  return folder;
}

bool TemporaryFiles::isPending(const std::string& folder) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  return registry().folders.count(folder) != 0;
}

Result<std::string> TemporaryFiles::write(const std::string& folder, const std::string& fileName,
                                          const std::vector<uint8_t>& bytes) {
  std::string name = lastPathComponent(fileName);
  // Never a hidden file, an option-looking name or a path of its own.
  while (!name.empty() && (name.front() == '.' || name.front() == '-')) name.erase(0, 1);
  // Stripping can use up the whole name: "-.a.png" becomes "a.png", but "..." becomes empty and is
  // replaced.
  if (name.empty() || name.find('/') != std::string::npos) name = "attachment";
  const std::string path = pathByAppendingComponent(folder, name);
  WriteClaim claim;
  auto written = FileManager::defaultManager().writeAtomically(path, bytes);
  if (!written) return Result<std::string>::failure(written.error());
  return path;
}

void TemporaryFiles::removeLater(const std::string& folder, double seconds) {
  if (seconds <= 0) {
    removeNow(folder);
    return;
  }
  RunLoop::main().after(seconds, [folder] { removeNow(folder); });
}

void TemporaryFiles::handOff(const Launcher& launcher, const std::vector<std::string>& argv, const std::string& folder,
                             double wait, double grace, std::function<void(bool)> report) {
  struct State {
    std::function<void(bool)> report;
    TaskID timeout = 0;
    // Moves the callback out before calling it, so the timer and the exit status cannot both
    // report.
    void once(bool ok) {
      if (!report) return;
      auto r = std::move(report);
      report = nullptr;
      if (timeout) RunLoop::main().cancel(timeout);
      r(ok);
    }
  };
  auto state = std::make_shared<State>();
  state->report = std::move(report);
  state->timeout = RunLoop::main().after(wait, [state] {
    // The timer has fired, so once() must find no timer left to cancel.
    state->timeout = 0;
    state->once(true);
  });
  launcher(argv, [state, folder, grace](int status) {
    // The launcher may answer on any thread; moving to the main queue keeps this and the timer
    // from touching the state at the same time. With a wait of 5, a program that fails after 8
    // seconds has already been reported as true; its folder still goes at once.
    MainQueue::async([state, folder, grace, status] {
      if (!folder.empty()) removeLater(folder, status == 0 ? grace : 0);
      state->once(status == 0);
    });
  });
}

void TemporaryFiles::removeAll() { registry().removeEverything(); }

std::vector<std::string> TemporaryFiles::pending() {
  std::lock_guard<std::mutex> lock(registry().mutex);
  return {registry().folders.begin(), registry().folders.end()};
}

}  // namespace kit
