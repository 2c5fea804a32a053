#include "Quillmark/editor/QKProjectStore.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <utility>

#include "kit/foundation/KeyedArchiver.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/OwnedFolder.h"
#include "kit/foundation/UTF8.h"
#include "kit/foundation/WorkerPool.h"

namespace quillmark {
namespace {

std::mutex& defaultOpsMutex() {
  static std::mutex m;
  return m;
}

kit::Ref<QKProjectStore::FileOperations>& defaultOpsSlot() {
  static kit::Ref<QKProjectStore::FileOperations> ops;
  return ops;
}

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

const char* const kSuffixes[] = {QKProjectStore::kBackupSuffix, QKProjectStore::kStagingSuffix,
                                 QKProjectStore::kReadySuffix};

// Files written for a save go to the disk one after another on a thread of its own, while
// the save goes on encoding and writing the next ones; syncFiles then waits only for what is
// left. Writing them out from the saving thread made it wait whenever the disk's queue was full.
class Flusher {
 public:
  // Never destroyed: its thread may still be flushing while static objects go.
  static Flusher& shared() {
    static Flusher* flusher = [] {
      auto* f = new Flusher;
      static Flusher* forking = f;
      pthread_atfork([] { forking->mutex_.lock(); }, [] { forking->mutex_.unlock(); },
                     [] { forking->forkedChild(); });
      return f;
    }();
    return *flusher;
  }

  // Takes the descriptor of a file just written in full, to flush and close it. False: the
  // caller does both (a child of fork has no flushing thread, and starts none).
  bool take(int fd, const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    // What an earlier write of the path did tells nothing of these bytes.
    flushed_.erase(path);
    if (forked_ || queue_.size() >= kMaxQueued) return false;
    if (!running_) {
      try {
        std::thread([this] { run(); }).detach();
      } catch (const std::system_error&) {
        return false;
      }
      running_ = true;
    }
    // Files never asked about (a marker, a save given up) are forgotten after a while; one
    // forgotten is flushed again when asked about.
    if (flushed_.size() >= kMaxRemembered)
      std::erase_if(flushed_, [this](const auto& entry) { return entry.second.ticket <= doneTicket_; });
    const uint64_t ticket = ++tickets_;
    flushed_[path] = {ticket, false};
    queue_.push_back({fd, path, ticket});
    wake_.notify_all();
    return true;
  }

  enum class Outcome { NotTaken, OnDisk, Failed };
  // Waits for every file taken so far, and says how `path`'s latest bytes fared, once. A
  // failed flush is not tried again: a second one may report success for bytes the first lost.
  Outcome takeFlushed(const std::string& path) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
    auto it = flushed_.find(path);
    if (it == flushed_.end()) return Outcome::NotTaken;
    const bool onDisk = it->second.onDisk;
    flushed_.erase(it);
    return onDisk ? Outcome::OnDisk : Outcome::Failed;
  }

 private:
  struct Item {
    int fd;
    std::string path;
    uint64_t ticket;
  };
  struct Flushed {
    uint64_t ticket;
    bool onDisk;
  };
  static constexpr size_t kMaxQueued = 256, kMaxRemembered = 4096;

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return !queue_.empty(); });
      Item item = std::move(queue_.front());
      queue_.pop_front();
      busy_ = true;
      lock.unlock();
      const bool ok = ::fdatasync(item.fd) == 0;
      ::close(item.fd);
      lock.lock();
      busy_ = false;
      doneTicket_ = item.ticket;
      // A file written again meanwhile waits for its newer bytes.
      if (auto it = flushed_.find(item.path); it != flushed_.end() && it->second.ticket == item.ticket)
        it->second.onDisk = ok;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  void forkedChild() {
    // The thread and the descriptors it holds are the parent's; the lock, taken before the
    // fork, and the conditions start anew.
    new (&queue_) std::deque<Item>;
    new (&flushed_) std::map<std::string, Flushed>;
    running_ = busy_ = false;
    forked_ = true;
    new (&wake_) std::condition_variable;
    new (&idle_) std::condition_variable;
    new (&mutex_) std::mutex;
  }

  std::mutex mutex_;
  std::condition_variable wake_, idle_;
  std::deque<Item> queue_;
  std::map<std::string, Flushed> flushed_;
  uint64_t tickets_ = 0, doneTicket_ = 0;
  bool running_ = false, busy_ = false, forked_ = false;
};

}  // namespace

// ---- default file operations -------------------------------------------------------------

kit::FileStatus QKProjectStore::FileOperations::createDirectory(const std::string& path) {
  return kit::FileManager::defaultManager().createDirectoryAtPathWithIntermediateDirectories(path, true);
}

kit::FileStatus QKProjectStore::FileOperations::writeFile(const std::string& path, const kit::Bytes& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return kit::FileStatus::failure("Cannot create " + path + ": " + std::strerror(errno));
  const uint8_t* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      return kit::FileStatus::failure("Cannot write " + path + ": " + std::strerror(err));
    }
    p += n;
    left -= size_t(n);
  }
  if (Flusher::shared().take(fd, path)) return kit::FileStatus(std::monostate{});
  if (::close(fd) != 0) return kit::FileStatus::failure("Cannot write " + path + ": " + std::strerror(errno));
  return kit::FileStatus(std::monostate{});
}

bool QKProjectStore::FileOperations::syncFiles(const std::vector<std::string>& paths) {
  std::atomic<bool> ok{true};
  std::vector<std::string> left;
  for (const auto& path : paths) {
    const auto outcome = Flusher::shared().takeFlushed(path);
    if (outcome == Flusher::Outcome::Failed) ok = false;
    if (outcome == Flusher::Outcome::NotTaken) left.push_back(path);
  }
  // Waits issued together let the file system commit them as one.
  kit::parallelFor(int(left.size()), 8, [&](int i) {
    const int fd = ::open(left[size_t(i)].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || ::fdatasync(fd) != 0) ok = false;
    if (fd >= 0) ::close(fd);
  });
  return ok;
}

std::optional<QKProjectStore::FileIdentity> QKProjectStore::FileOperations::identity(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                      int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

std::optional<QKProjectStore::Entry> QKProjectStore::FileOperations::entry(const std::string& path) {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return std::nullopt;
  Entry e;
  e.kind = S_ISREG(st.st_mode) ? Entry::Kind::File : S_ISDIR(st.st_mode) ? Entry::Kind::Folder : Entry::Kind::Other;
  e.identity = FileIdentity{uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                            int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  return e;
}

kit::FileStatus QKProjectStore::FileOperations::moveItem(const std::string& from, const std::string& to) {
  return kit::FileManager::defaultManager().moveItemAtPathToPath(from, to);
}

kit::FileStatus QKProjectStore::FileOperations::linkItem(const std::string& from, const std::string& to) {
  auto& fm = kit::FileManager::defaultManager();
  // The entries themselves: a symbolic link, even one to nothing, is linked or copied as a link.
  auto source = fm.linkAttributesOfItemAtPath(from);
  if (!source) return kit::FileStatus::failure("No such file: " + from);
  if (fm.linkAttributesOfItemAtPath(to)) return kit::FileStatus::failure("File exists: " + to);
  // A hard link shares the bytes without copying; files of a project are only ever replaced,
  // never changed in place, so both folders stay whole.
  if (!source->isDirectory && ::link(from.c_str(), to.c_str()) == 0) return kit::FileStatus(std::monostate{});
  return fm.copyItemAtPathToPath(from, to);
}

kit::FileStatus QKProjectStore::FileOperations::removeItem(const std::string& path) {
  return kit::FileManager::defaultManager().removeItemAtPath(path);
}

bool QKProjectStore::FileOperations::syncDirectory(const std::string& path) {
  return kit::logIfFailed(kit::FileManager::defaultManager().syncDirectory(path));
}

kit::Result<kit::Bytes> QKProjectStore::FileOperations::readFile(const std::string& path, uint64_t maxBytes) {
  return kit::FileManager::defaultManager().contentsAtPath(path, maxBytes);
}

kit::Result<kit::FileAttributes> QKProjectStore::FileOperations::attributes(const std::string& path) {
  return kit::FileManager::defaultManager().attributesOfItemAtPath(path);
}

bool QKProjectStore::FileOperations::exists(const std::string& path) {
  return kit::FileManager::defaultManager().fileExistsAtPath(path);
}

kit::Result<std::vector<std::string>> QKProjectStore::FileOperations::contentsOfDirectory(const std::string& path) {
  return kit::FileManager::defaultManager().contentsOfDirectoryAtPath(path);
}

kit::Ref<QKProjectStore::FileOperations> QKProjectStore::defaultFileOperations() {
  std::lock_guard<std::mutex> lock(defaultOpsMutex());
  auto& slot = defaultOpsSlot();
  if (!slot) slot = std::make_shared<FileOperations>();
  return slot;
}

void QKProjectStore::setDefaultFileOperations(kit::Ref<FileOperations> ops) {
  std::lock_guard<std::mutex> lock(defaultOpsMutex());
  defaultOpsSlot() = std::move(ops);
}

// ---- names -------------------------------------------------------------------------------

bool QKProjectStore::isPlainIdentifier(const std::string& name) {
  if (name.empty() || name.size() > 200 || name[0] == '.') return false;
  // Names must be text: the archive keeps them as text, and a name that is not could not be
  // written back as itself.
  return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos && kit::isValidUTF8(name);
}

bool QKProjectStore::isProjectIdentifier(const std::string& name) {
  if (!isPlainIdentifier(name)) return false;
  for (const char* suffix : kSuffixes) {
    if (endsWith(name, suffix)) return false;
  }
  return true;
}

const std::vector<std::string>& QKProjectStore::projectFileNames() {
  static const std::vector<std::string> names = {kLayersFileName, "title.txt", kFlatFileName, "video.mov",
                                                 "VoiceOver.aif"};
  return names;
}

std::vector<std::string> QKProjectStore::layerFileNames(const std::string& layerID) {
  return {layerID, layerID + ".png", layerID + "Label.txt", layerID + "Video.mov"};
}

namespace {

// A name as a file system that ignores case sees it.
std::string foldedName(const std::string& name) {
  std::string out = name;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return out;
}

// A name without its extension (the last "." and what follows, unless that is all), ignoring
// case: the names that count as one when identifiers are given out.
std::string clashKey(const std::string& name) {
  std::string key = foldedName(name);
  const size_t dot = key.rfind('.');
  if (dot != std::string::npos && dot > 0) key.erase(dot);
  return key;
}

}  // namespace

QKProjectStore::FolderNames::FolderNames() {
  for (const auto& name : projectFileNames()) take(name);
}

void QKProjectStore::FolderNames::take(const std::string& name) {
  names_.insert(name);
  keys_.insert(clashKey(name));
}

bool QKProjectStore::FolderNames::takeLayer(const std::string& layerID) {
  if (!isPlainIdentifier(layerID)) return false;
  const auto names = layerFileNames(layerID);
  for (const auto& name : names) {
    if (keys_.count(clashKey(name))) return false;
  }
  for (const auto& name : names) take(name);
  return true;
}

bool QKProjectStore::FolderNames::holds(const std::string& name) const { return names_.count(name) != 0; }

QKProjectStore::QKProjectStore(std::string drawingsDirectory, kit::Ref<FileOperations> ops)
    : drawings_(std::move(drawingsDirectory)), ops_(ops ? std::move(ops) : defaultFileOperations()) {}

std::string QKProjectStore::projectPath(const std::string& id) const {
  return kit::pathByAppendingComponent(drawings_, id);
}
std::string QKProjectStore::backupPath(const std::string& id) const { return projectPath(id) + kBackupSuffix; }
std::string QKProjectStore::stagingPath(const std::string& id) const { return projectPath(id) + kStagingSuffix; }
std::string QKProjectStore::readyPath(const std::string& id) const { return projectPath(id) + kReadySuffix; }

bool QKProjectStore::isKeepableFileName(const std::string& name) {
  return !name.empty() && name.size() <= 255 && name[0] != '.' && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool QKProjectStore::isDecodableLayersArchive(const kit::Bytes& bytes) {
  if (bytes.empty()) return false;
  kit::KeyedUnarchiver unarchiver(bytes);
  if (!unarchiver.isValid()) return false;
  kit::ArchiveValue root = unarchiver.decodeObjectForKey("root");
  return unarchiver.isValid() && root.kind() == kit::ArchiveValue::Kind::Array;
}

bool QKProjectStore::hasFile(const std::string& folder, const std::string& name) const {
  return ops_->exists(kit::pathByAppendingComponent(folder, name));
}

// -1 missing, 0 present but without a readable layer archive, 1 readable layer archive,
// 2 readable layer archive and a flattened image (what a finished save leaves).
int QKProjectStore::completeness(const std::string& folder) const {
  if (!ops_->exists(folder)) return -1;
  auto bytes = ops_->readFile(kit::pathByAppendingComponent(folder, kLayersFileName), kLayersFileMaxSize);
  if (!bytes || !isDecodableLayersArchive(*bytes)) return 0;
  return hasFile(folder, kFlatFileName) ? 2 : 1;
}

bool QKProjectStore::isMarked(const std::string& folder) const {
  auto marker = ops_->readFile(kit::pathByAppendingComponent(folder, kit::OwnedFolder::kMarkerName));
  return marker && kit::OwnedFolder::isMarker(*marker);
}

bool QKProjectStore::isOwnStaging(const std::string& id) const {
  if (!isProjectIdentifier(id)) return false;
  const std::string S = stagingPath(id);
  if (!ops_->exists(S)) return false;
  // Saves of earlier versions left their staging folders unmarked: one that holds our layer
  // archive, or that stands beside a project of ours, is one of those.
  return isMarked(S) || completeness(S) >= 1 || completeness(projectPath(id)) >= 1;
}

// ---- reconciliation ----------------------------------------------------------------------

bool QKProjectStore::reconcileProject(const std::string& id) const {
  if (!isProjectIdentifier(id)) return false;
  const std::string P = projectPath(id), R = readyPath(id), B = backupPath(id), S = stagingPath(id);
  bool changed = false;
  // What cannot be removed now stays a leftover, folded in again next time.
  auto remove = [this](const std::string& path) { return kit::logIfFailed(ops_->removeItem(path)); };
  // A staging folder was never checked: it is never a version. One the program did not make
  // is not its to remove.
  if (isOwnStaging(id)) {
    removeStaging(id);
    changed = true;
  }
  const bool hasR = ops_->exists(R), hasB = ops_->exists(B);
  if (hasR || hasB) {
    // The ready folder passed the save's checks; it counts as finished even without a
    // flattened image (a save without one).
    int cR = hasR ? completeness(R) : -1;
    if (cR == 1) cR = 2;
    const int cP = completeness(P);
    const int cB = hasB ? completeness(B) : -1;
    // Newest first: ready, then current, then backup.
    const int best = std::max({cR, cP, cB});
    if (best >= 1) {
      changed = true;
      if (cR == best) {
        if (hasB) remove(B);
        // A current folder that cannot make way stays current; the ready one waits.
        if (ops_->exists(P) && !ops_->exists(B) && kit::logIfFailed(ops_->moveItem(P, B))) {
          ops_->syncDirectory(drawings_);
        }
        // The backup goes only once the new current folder is surely on the disk: a crash
        // before that must still find a complete version.
        if (!ops_->exists(P) && kit::logIfFailed(ops_->moveItem(R, P)) && ops_->syncDirectory(drawings_) &&
            ops_->exists(B)) {
          remove(B);
        }
      } else if (cP == best) {
        // What a ready folder that loses took from the current one goes back first.
        if (hasR && returnMovedIn(R, P)) remove(R);
        if (hasB) remove(B);
      } else {
        // The backup is the version the others took from.
        if (hasR && returnMovedIn(R, B)) remove(R);
        if (ops_->exists(P) && returnMovedIn(P, B)) remove(P);
        if (!ops_->exists(P) && kit::logIfFailed(ops_->moveItem(B, P))) ops_->syncDirectory(drawings_);
      }
    }
  }
  // A save cut off while tidying up leaves its marker, and its note of what it moved in, in
  // the project folder it swapped in (only there: other marked folders, the thumbnails', keep
  // theirs). Once no other version is left, what the note names is that folder's own.
  if (hasFile(P, kLayersFileName) && !ops_->exists(R) && !ops_->exists(B)) {
    const std::string strayMarker = kit::pathByAppendingComponent(P, kit::OwnedFolder::kMarkerName);
    if (const std::string note = kit::pathByAppendingComponent(P, kMovedInName); ops_->entry(note)) remove(note);
    if (ops_->exists(strayMarker) && isMarked(P)) remove(strayMarker);
  }
  if (changed) ops_->syncDirectory(drawings_);
  return hasFile(P, kLayersFileName);
}

std::vector<std::string> QKProjectStore::projectIdentifiers() const {
  auto names = ops_->contentsOfDirectory(drawings_);
  if (!names) return {};
  std::set<std::string> ids;
  for (const auto& name : *names) {
    std::string base = name;
    for (const char* suffix : kSuffixes) {
      if (endsWith(name, suffix)) {
        base = name.substr(0, name.size() - std::strlen(suffix));
        break;
      }
    }
    if (isProjectIdentifier(base)) ids.insert(base);
  }
  struct Entry {
    std::string id;
    double date;
  };
  std::vector<Entry> entries;
  for (const auto& id : ids) {
    if (!reconcileProject(id)) continue;
    const std::string P = projectPath(id);
    auto folder = ops_->attributes(P);
    if (!folder || !folder->isDirectory) continue;
    auto layers = ops_->attributes(kit::pathByAppendingComponent(P, kLayersFileName));
    if (!layers) continue;
    entries.push_back({id, layers->modificationDate});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.date > b.date; });
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (auto& e : entries) out.push_back(std::move(e.id));
  return out;
}

bool QKProjectStore::returnMovedIn(const std::string& folder, const std::string& into) const {
  const std::string notePath = kit::pathByAppendingComponent(folder, kMovedInName);
  if (!ops_->entry(notePath)) return true;
  auto note = ops_->readFile(notePath, kLayersFileMaxSize);
  if (!note) {
    kit::log("What a save moved in cannot be told, " + folder + " stays: " + note.error());
    return false;
  }
  // Pairs of NUL-terminated names; a note cut off holds only names that were not moved yet.
  std::vector<std::string> names;
  std::string name;
  for (uint8_t c : *note) {
    if (c != 0) {
      name.push_back(char(c));
    } else {
      names.push_back(std::move(name));
      name.clear();
    }
  }
  bool all = true;
  bool moved = false;
  for (size_t i = 0; i + 1 < names.size(); i += 2) {
    if (!isKeepableFileName(names[i]) || !isKeepableFileName(names[i + 1])) continue;
    const std::string from = kit::pathByAppendingComponent(folder, names[i]);
    if (!ops_->entry(from)) continue;
    const std::string to = kit::pathByAppendingComponent(into, names[i + 1]);
    if (!ops_->exists(into) || !kit::logIfFailed(ops_->moveItem(from, to))) {
      kit::log("A file moved in by a save could not go back, " + folder + " stays: " + names[i]);
      all = false;
      continue;
    }
    moved = true;
  }
  if (moved) {
    ops_->syncDirectory(into);
    ops_->syncDirectory(folder);
  }
  return all;
}

bool QKProjectStore::removeStaging(const std::string& id) const {
  if (!isOwnStaging(id)) return false;
  const std::string S = stagingPath(id);
  if (!returnMovedIn(S, projectPath(id))) return false;
  return kit::logIfFailed(ops_->removeItem(S));
}

bool QKProjectStore::removeProject(const std::string& id) const {
  if (!isProjectIdentifier(id)) return false;
  // Only what is the program's: its own staging folder, and the folders of a project (one of
  // them holds a layer archive). A folder of the project's name that is no project stays.
  if (isOwnStaging(id)) kit::logIfFailed(ops_->removeItem(stagingPath(id)));
  const bool project = hasFile(projectPath(id), kLayersFileName) || hasFile(readyPath(id), kLayersFileName) ||
                       hasFile(backupPath(id), kLayersFileName);
  if (project) {
    for (const auto& path : {readyPath(id), backupPath(id), projectPath(id)}) {
      if (ops_->exists(path)) kit::logIfFailed(ops_->removeItem(path));
    }
  }
  // Not flushed, the removal may be undone by a crash; the project then shows again, whole.
  ops_->syncDirectory(drawings_);
  return !ops_->exists(projectPath(id));
}

// ---- saving ------------------------------------------------------------------------------

std::unique_ptr<QKProjectStore::Save> QKProjectStore::beginSave(const std::string& id) const {
  if (!isProjectIdentifier(id)) return nullptr;
  // Held until the Save (which holds its own) exists: the staging folder is never left to
  // the clean-up.
  WriteClaim claim;
  if (!ops_->createDirectory(drawings_)) return nullptr;
  reconcileProject(id);
  const std::string S = stagingPath(id);
  // A folder of that name that reconciling left is someone else's: it stays, and so nothing
  // can be saved in its place.
  if (ops_->exists(S)) return nullptr;
  if (!ops_->createDirectory(S)) return nullptr;
  // Marked first, before anything is written into it: the clean-up removes only marked ones.
  if (!ops_->writeFile(kit::pathByAppendingComponent(S, kit::OwnedFolder::kMarkerName), kit::OwnedFolder::markerBytes())) {
    // An unmarked folder that stays is never taken for a save's; a next save says so.
    kit::logIfFailed(ops_->removeItem(S));
    return nullptr;
  }
  return std::unique_ptr<Save>(new Save(*this, id));
}

QKProjectStore::Save::Save(const QKProjectStore& store, std::string id)
    : store_(store), id_(std::move(id)), staging_(store.stagingPath(id_)) {}

QKProjectStore::Save::~Save() {
  if (!finished_) abort();
}

bool QKProjectStore::Save::contains(const std::string& path) const {
  return kit::pathByDeletingLastComponent(path) == staging_ && isPlainIdentifier(kit::lastPathComponent(path));
}

bool QKProjectStore::Save::fail(const std::string& reason) {
  if (!failed_) reason_ = reason;
  failed_ = true;
  return false;
}

bool QKProjectStore::Save::writeFile(const std::string& name, const kit::Bytes& bytes) {
  return writeFileAtPath(kit::pathByAppendingComponent(staging_, name), bytes);
}

bool QKProjectStore::Save::isTaken(const std::string& name) const {
  const std::string folded = foldedName(name);
  return std::any_of(written_.begin(), written_.end(), [&](const Written& w) { return foldedName(w.name) == folded; });
}

bool QKProjectStore::Save::writeFileAtPath(const std::string& path, const kit::Bytes& bytes) {
  if (failed_ || finished_) return false;
  if (!contains(path)) return fail("Not a file of the saved folder: " + path);
  const std::string name = kit::lastPathComponent(path);
  if (isTaken(name)) return fail("Two parts of the project would be written to one file: " + name);
  bool flush = true;
  if (!linkCurrentFile(name, bytes, flush)) {
    auto status = store_.ops_->writeFile(path, bytes);
    if (!status) return fail(status.error());
  }
  written_.push_back({name, bytes.size(), flush});
  if (name == kLayersFileName) {
    layersBytes_ = bytes;
    hasLayers_ = true;
  }
  return true;
}

bool QKProjectStore::Save::linkCurrentFile(const std::string& name, const kit::Bytes& bytes, bool& flush) {
  // The layer archive is always written: its date is the project's (the gallery's order). The
  // pictures are the save's own business (those that did not change are adopted).
  if (bytes.size() > kLinkedFileMaxSize || name == kLayersFileName || endsWith(name, ".png")) return false;
  auto& ops = *store_.ops_;
  const std::string current = kit::pathByAppendingComponent(store_.projectPath(id_), name);
  auto attrs = ops.attributes(current);
  if (!attrs || attrs->isDirectory || attrs->size != bytes.size()) return false;
  auto held = ops.readFile(current);
  if (!held || *held != bytes) return false;
  const std::string target = kit::pathByAppendingComponent(staging_, name);
  if (!ops.linkItem(current, target)) return false;
  // A link is the current version's file, on the disk already; a copy is new bytes.
  auto from = ops.entry(current), to = ops.entry(target);
  flush = !(from && to && from->identity == to->identity);
  return true;
}

bool QKProjectStore::Save::inCurrentFolder(const std::string& path) const {
  return kit::pathByDeletingLastComponent(path) == store_.projectPath(id_);
}

bool QKProjectStore::Save::adoptFile(const std::string& sourcePath, const std::string& name,
                                     bool removeSourceAfterCommit) {
  if (failed_ || finished_) return false;
  if (!isPlainIdentifier(name)) return fail("Not a plain file name: " + name);
  // Nothing to take is no failure; a file there that cannot be taken is.
  if (!store_.ops_->exists(sourcePath)) return false;
  auto source = store_.ops_->attributes(sourcePath);
  if (!source) return fail(source.error());
  if (source->isDirectory) return fail("Not a file: " + sourcePath);
  if (isTaken(name)) return fail("Two parts of the project would be written to one file: " + name);
  const std::string target = kit::pathByAppendingComponent(staging_, name);
  auto status = store_.ops_->linkItem(sourcePath, target);
  if (!status) return fail(status.error());
  // A file linked from the current version is on the disk; one from elsewhere (a working copy
  // just made) may not be yet, and a copy never is.
  auto from = store_.ops_->entry(sourcePath), to = store_.ops_->entry(target);
  const bool current = inCurrentFolder(sourcePath) && from && to && from->identity == to->identity;
  written_.push_back({name, source->size, !current});
  if (removeSourceAfterCommit) removeAfterCommit_.push_back(sourcePath);
  return true;
}

bool QKProjectStore::Save::keepFile(const std::string& sourcePath, const std::string& name) {
  if (failed_ || finished_ || !isKeepableFileName(name)) return false;
  return keep(sourcePath, name);
}

bool QKProjectStore::Save::keep(const std::string& sourcePath, const std::string& name) {
  auto& ops = *store_.ops_;
  // The entry itself: a link to nothing is kept as the link it is.
  auto source = ops.entry(sourcePath);
  if (!source) return false;
  if (isTaken(name)) {
    kit::log("File not kept, its name is taken by another: \"" + name + "\"");
    return false;
  }
  const std::string target = kit::pathByAppendingComponent(staging_, name);
  if (source->kind != Entry::Kind::Folder) {
    // A link holds no new bytes: nothing to flush, and the file need not be readable (a file
    // the editor could not read is kept all the same). A copy is flushed; only a regular file
    // has bytes to flush.
    if (ops.linkItem(sourcePath, target)) {
      auto to = ops.entry(target);
      const bool linked = to && to->identity == source->identity;
      written_.push_back({name, source->identity.size, !linked && source->kind == Entry::Kind::File, true});
      return true;
    }
    // A copy begun and given up.
    if (ops.entry(target)) kit::logIfFailed(ops.removeItem(target));
  }
  // A folder cannot be linked, nor always copied whole; a file that can be neither linked nor
  // read (another user's, unreadable) cannot be either. Both are moved in once the new version
  // is complete: from the current version only, whose whole they stay until then.
  if (!inCurrentFolder(sourcePath)) return fail("Cannot be taken: " + sourcePath);
  moves_.push_back({sourcePath, name});
  written_.push_back({name, source->identity.size, false, true, true});
  return true;
}

void QKProjectStore::Save::carryOver(const std::string& name) {
  if (!isPlainIdentifier(name)) return;
  if (std::find(carryOver_.begin(), carryOver_.end(), name) == carryOver_.end()) carryOver_.push_back(name);
}

bool QKProjectStore::Save::moveKeptIn() {
  if (moves_.empty()) return true;
  auto& ops = *store_.ops_;
  const std::string P = store_.projectPath(id_);
  for (const auto& move : moves_) {
    const std::string target = kit::pathByAppendingComponent(staging_, move.name);
    auto status = ops.moveItem(move.from, target);
    if (!status) {
      uncarried_ = move.name;
      return fail("A file kept as it is can be neither linked, copied nor moved: " + move.name + ": " + status.error());
    }
  }
  // Both folders' entries on the disk: the note says where each came from until they are.
  if (!ops.syncDirectory(P) || !ops.syncDirectory(staging_)) return fail("Cannot flush " + staging_);
  return true;
}

bool QKProjectStore::Save::commit() {
  if (finished_) return false;
  auto& ops = *store_.ops_;
  const std::string P = store_.projectPath(id_), R = store_.readyPath(id_), B = store_.backupPath(id_);
  const std::string& drawings = store_.drawings_;
  auto done = [&](bool ok) {
    if (!ok) abort();
    finished_ = true;
    return ok;
  };
  if (failed_) return done(false);

  // Files of the current version that this save did not write again, kept as they are.
  for (const auto& name : carryOver_) {
    if (isTaken(name)) continue;
    keep(kit::pathByAppendingComponent(P, name), name);
    if (failed_) return done(false);
  }

  // Every file is on disk at its full size, and the layer archive reads back as written; what
  // is kept as it is is there, a file at its size.
  if (!hasLayers_) return done(fail("No layer archive was written"));
  for (const auto& w : written_) {
    if (w.movedIn) continue;
    const std::string path = kit::pathByAppendingComponent(staging_, w.name);
    if (w.kept) {
      auto e = ops.entry(path);
      if (!e || (e->kind == Entry::Kind::File && e->identity.size != w.size))
        return done(fail("File not kept in full: " + w.name));
      continue;
    }
    auto attrs = ops.attributes(path);
    if (!attrs || attrs->size != w.size) return done(fail("File not written in full: " + w.name));
  }
  auto layers = ops.readFile(kit::pathByAppendingComponent(staging_, kLayersFileName), kLayersFileMaxSize);
  if (!layers || *layers != layersBytes_ || !isDecodableLayersArchive(*layers)) {
    return done(fail("The layer archive does not read back"));
  }
  // What is moved in is written down first: a save cut off after that moves it back
  // (returnMovedIn), whoever finds the folder.
  if (!moves_.empty()) {
    kit::Bytes note;
    for (const auto& move : moves_) {
      for (const std::string& name : {move.name, kit::lastPathComponent(move.from)}) {
        note.insert(note.end(), name.begin(), name.end());
        note.push_back(0);
      }
    }
    auto status = ops.writeFile(kit::pathByAppendingComponent(staging_, kMovedInName), note);
    if (!status) return done(fail(status.error()));
  }
  // The files this save wrote on the disk, then the folder's entries (linked files are entries
  // too).
  std::vector<std::string> paths;
  paths.reserve(written_.size() + 1);
  for (const auto& w : written_) {
    if (w.flush) paths.push_back(kit::pathByAppendingComponent(staging_, w.name));
  }
  if (!moves_.empty()) paths.push_back(kit::pathByAppendingComponent(staging_, kMovedInName));
  if (!ops.syncFiles(paths)) return done(fail("Cannot flush the files of " + staging_));
  if (!ops.syncDirectory(staging_)) return done(fail("Cannot flush " + staging_));
  if (!moveKeptIn()) return done(false);

  // Complete: from here on the new version survives a crash.
  if (ops.exists(R)) {
    if (!store_.returnMovedIn(R, P)) return done(fail("A ready folder of an earlier save stays: " + R));
    auto removed = ops.removeItem(R);
    if (!removed) return done(fail(removed.error()));
  }
  // The renames follow in order and are flushed together: whichever of them a crash leaves
  // on the disk, a complete version is there for reconciliation to pick.
  auto marked = ops.moveItem(staging_, R);
  if (!marked) return done(fail(marked.error()));
  // A ready folder that is not swapped in gives back what it took and goes; one that cannot
  // give it back stays, and the next reconciliation takes it, the newest complete version.
  auto dropReady = [&](const std::string& into) {
    if (store_.returnMovedIn(R, into)) kit::logIfFailed(ops.removeItem(R));
  };

  // Swap: current -> backup, ready -> current.
  const bool hadCurrent = ops.exists(P);
  if (hadCurrent) {
    if (ops.exists(B)) {
      auto removed = ops.removeItem(B);
      if (!removed) {
        dropReady(P);
        return done(fail(removed.error()));
      }
    }
    auto backedUp = ops.moveItem(P, B);
    if (!backedUp) {
      dropReady(P);
      return done(fail(backedUp.error()));
    }
  }
  auto swapped = ops.moveItem(R, P);
  if (!swapped) {
    // Put the previous version back; a reconcile sorts out whatever this leaves.
    if (hadCurrent && !ops.exists(P)) kit::logIfFailed(ops.moveItem(B, P));
    dropReady(ops.exists(P) ? P : B);
    ops.syncDirectory(drawings);
    return done(fail(swapped.error()));
  }
  if (!ops.syncDirectory(drawings)) {
    // The new version is in place but maybe not yet on the disk: the backup stays until a
    // later reconciliation, so a crash cannot lose both.
    finished_ = true;
    return true;
  }

  // The new version is in place and on the disk; what follows only tidies up.
  // A backup that stays is folded in by the next reconciliation; a source that stays is a
  // working copy the gallery removes.
  if (const std::string note = kit::pathByAppendingComponent(P, kMovedInName); ops.entry(note))
    kit::logIfFailed(ops.removeItem(note));
  if (const std::string marker = kit::pathByAppendingComponent(P, kit::OwnedFolder::kMarkerName); ops.exists(marker))
    kit::logIfFailed(ops.removeItem(marker));
  if (hadCurrent) kit::logIfFailed(ops.removeItem(B));
  for (const auto& source : removeAfterCommit_) kit::logIfFailed(ops.removeItem(source));
  finished_ = true;
  return true;
}

void QKProjectStore::Save::abort() {
  if (finished_) return;
  finished_ = true;
  // A staging folder that stays is never a version; the next save or the clean-up removes it,
  // once what was moved into it is back.
  if (store_.ops_->exists(staging_) && store_.isMarked(staging_) &&
      store_.returnMovedIn(staging_, store_.projectPath(id_)))
    kit::logIfFailed(store_.ops_->removeItem(staging_));
}

}  // namespace quillmark
