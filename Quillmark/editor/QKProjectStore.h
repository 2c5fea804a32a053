#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/foundation/FileManager.h"
#include "kit/foundation/KeyedArchiver.h"
#include "kit/foundation/Ref.h"
#include "kit/foundation/WriteClaim.h"

namespace quillmark {

// The project folders under Documents/"drawings", saved so that a failure or a kill at any
// moment leaves a complete version on disk.
//
// A save writes the new folder as a temporary sibling ("<id>_tmp", marked as the program's
// when made, kit::OwnedFolder), checks every file it wrote
// (sizes on disk; "layers.txt" read back and decoded), flushes those it wrote to the disk in one go
// and then the folder, renames it to "<id>_ready" (complete),
// moves the current folder to the backup "<id>_bak", renames the ready folder into place, and
// only then removes the backup. Leftovers of an interrupted save are folded back into one
// folder (the newest complete version wins) whenever a project is listed, opened or saved;
// what a save had moved in from the current folder goes back into it first.
//
// Every file operation goes through FileOperations, so that tests can fail or cut off any step.
class QKProjectStore {
 public:
  // Which file a path names, as the file system tells them apart: a picture carried over from
  // the previous version must be the very file that version was saved or opened with.
  struct FileIdentity {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedNanoseconds = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
  };
  // What a path names itself (a symbolic link is not followed): which entry, and what kind.
  struct Entry {
    enum class Kind { File, Folder, Other };  // Other: a symbolic link, a pipe, a device ...
    Kind kind = Kind::Other;
    FileIdentity identity;
  };

  // The file operations the store uses. The default forwards to kit::FileManager; `linkItem`
  // makes a hard link of the entry itself (a symbolic link is linked, not followed) and copies
  // when the file system cannot link.
  class FileOperations {
   public:
    virtual ~FileOperations() = default;
    virtual kit::FileStatus createDirectory(const std::string& path);
    // Writes a file of a staging folder in full. Its bytes are put on their way to the disk at
    // once and waited for by syncFiles, before the folder may count as complete: a file cut off
    // midway lies only in a folder that never becomes a version.
    virtual kit::FileStatus writeFile(const std::string& path, const kit::Bytes& bytes);
    // Waits until the files' bytes are on the disk, all of them side by side.
    virtual bool syncFiles(const std::vector<std::string>& paths);
    virtual std::optional<FileIdentity> identity(const std::string& path);
    virtual std::optional<Entry> entry(const std::string& path);
    virtual kit::FileStatus moveItem(const std::string& from, const std::string& to);
    virtual kit::FileStatus linkItem(const std::string& from, const std::string& to);
    virtual kit::FileStatus removeItem(const std::string& path);
    virtual bool syncDirectory(const std::string& path);
    virtual kit::Result<kit::Bytes> readFile(const std::string& path,
                                             uint64_t maxBytes = kit::FileManager::kDefaultMaxRead);
    virtual kit::Result<kit::FileAttributes> attributes(const std::string& path);
    virtual bool exists(const std::string& path);
    virtual kit::Result<std::vector<std::string>> contentsOfDirectory(const std::string& path);
  };
  // The operations new stores use (tests replace them; nullptr restores the default).
  static kit::Ref<FileOperations> defaultFileOperations();
  static void setDefaultFileOperations(kit::Ref<FileOperations> ops);

  static constexpr const char* kLayersFileName = "layers.txt";
  static constexpr const char* kFlatFileName = "flat.png";
  static constexpr const char* kBackupSuffix = "_bak";
  static constexpr const char* kStagingSuffix = "_tmp";
  static constexpr const char* kReadySuffix = "_ready";
  // In a staging or ready folder: the entries a save moved in from the project folder, each
  // as its name there and its name in the project folder, NUL-terminated. They go back when
  // the folder is not swapped in.
  static constexpr const char* kMovedInName = ".quillmark-moved-in";
  // Every reader of a project's "layers.txt" refuses a larger one unread (a list of 10,000
  // layers is under 2 MB).
  static constexpr uint64_t kLayersFileMaxSize = kit::KeyedUnarchiver::kMaxArchiveFileSize;

  // A name that may be used as one path component: well-formed UTF-8, not empty, no "/" or
  // "\", no NUL, not starting with "." (so neither "." nor ".."), at most 200 bytes.
  static bool isPlainIdentifier(const std::string& name);
  // A name that a file of a project folder may have: one path component (no "/", no NUL, not
  // starting with "."), at most 255 bytes. Such a file, named by a layer the editor cannot
  // take in, is kept as it is.
  static bool isKeepableFileName(const std::string& name);
  // A plain identifier that is not one of the store's own sibling names.
  static bool isProjectIdentifier(const std::string& name);

  // The files of a project folder that are no layer's: "layers.txt", "title.txt", "flat.png",
  // "video.mov", "VoiceOver.aif".
  static const std::vector<std::string>& projectFileNames();
  // The files a layer identifier names in a project folder: its state, its picture, its text
  // state and its movie.
  static std::vector<std::string> layerFileNames(const std::string& layerID);

  // The names of one project folder and who holds them, so that no two layers, and no layer
  // and the project, ever name one file. A layer's names clash with those held when one of
  // them equals one held but for case and extension ("A.png" beside layer "A"'s picture,
  // "flat" beside "flat.png", "layers" beside "layers.txt", "BLabel" beside layer "B"'s text
  // state): a file system that ignores case stores such names as one file, and names one
  // extension apart are too near to keep apart safely.
  class FolderNames {
   public:
    FolderNames();  // holds the project's own files
    // Takes the names of a layer identifier; false, with nothing taken, when one clashes.
    bool takeLayer(const std::string& layerID);
    // Whether `name` is, exactly, a name held.
    bool holds(const std::string& name) const;

   private:
    void take(const std::string& name);
    std::set<std::string> names_, keys_;
  };

  explicit QKProjectStore(std::string drawingsDirectory, kit::Ref<FileOperations> ops = nullptr);

  const std::string& drawingsDirectory() const { return drawings_; }
  FileOperations& fileOperations() const { return *ops_; }
  std::string projectPath(const std::string& id) const;
  std::string backupPath(const std::string& id) const;  // "%@_bak"
  std::string stagingPath(const std::string& id) const;
  std::string readyPath(const std::string& id) const;

  // Folds the leftovers of an interrupted save of `id` into its project folder: a staging
  // folder is dropped; of the ready, current and backup folders the newest complete one
  // becomes the project folder and the others go. A complete folder has a decodable
  // "layers.txt" and a "flat.png". Nothing is done when no folder is complete. Returns whether
  // the project folder holds a "layers.txt" afterwards.
  bool reconcileProject(const std::string& id) const;

  // The projects the gallery shows: folders of "drawings" named by a project identifier that
  // hold "layers.txt", newest first by that file's modification date, each reconciled first.
  std::vector<std::string> projectIdentifiers() const;

  // Removes the project folder and every leftover of it; false when a folder stayed (a folder
  // of that name that holds no layer archive is no project, and is left as it is).
  bool removeProject(const std::string& id) const;

  // Removes the project's own staging folder (isOwnStaging) once the entries a save moved into
  // it are back in the project folder; false when it stays (not the program's, or an entry
  // could not go back: it is tried again next time).
  bool removeStaging(const std::string& id) const;

  // Whether a "layers.txt" can be decoded as a keyed archive whose root is a list.
  static bool isDecodableLayersArchive(const kit::Bytes& bytes);

  // Writers and the gallery's clean-up keep out of each other's way. A writer (every save, and
  // anything else that builds a project folder in steps) holds a WriteClaim while it works;
  // taking one waits for a clean-up step that is running (kit::WriteClaim: the thumbnail and
  // temporary-file writers take the same claims).
  using WriteClaim = kit::WriteClaim;
  // Runs one clean-up step unless a writer holds a claim; false (and nothing run) then. Any
  // thread may call it.
  static bool runUnlessWriting(const std::function<void()>& step) { return kit::WriteClaim::runUnlessWriting(step); }
  static bool isWriting() { return kit::WriteClaim::isWriting(); }

  // Whether a staging folder is one a save of the program made (it holds the program's marker,
  // kit::OwnedFolder). A folder of that name without it is someone else's and is never removed,
  // unless it holds a layer archive or stands beside a project folder that does (saves of
  // earlier versions left their staging folders unmarked).
  bool isOwnStaging(const std::string& id) const;

  // One save of a project folder. Files are written into `folder()` (the staging folder);
  // nothing touches the project folder until commit() has checked them all.
  class Save {
   public:
    ~Save();  // aborts when not committed
    Save(const Save&) = delete;
    Save& operator=(const Save&) = delete;

    const std::string& identifier() const { return id_; }
    const std::string& folder() const { return staging_; }
    // Whether `path` lies directly inside the staging folder.
    bool contains(const std::string& path) const;

    // Writes a file of the new version (atomically) and remembers its size for the check. A
    // name that would be the same file as one already in the new version (equal, or equal but
    // for case) fails the save: two things never go to one file. A small file that the current
    // version holds with these very bytes (the state of a layer that did not change) is linked
    // from it instead: nothing new to write and flush. The layer archive (whose date is the
    // project's) and pictures are always written.
    bool writeFile(const std::string& name, const kit::Bytes& bytes);
    bool writeFileAtPath(const std::string& path, const kit::Bytes& bytes);
    // Takes a file from elsewhere into the new version (linked or copied now, so the source
    // and the current version stay whole until commit); the source is removed after commit
    // when asked, which makes it a move. A missing source is not an error (false, no failure).
    bool adoptFile(const std::string& sourcePath, const std::string& name, bool removeSourceAfterCommit);
    // Keeps what the current version holds at `sourcePath` as it is, whatever it is (a file
    // the editor could not read, a pipe, a symbolic link, a folder), under a name that needs
    // only be keepable: linked, else copied; else (a folder, or a file that can be neither
    // linked nor read) moved in when the save commits, and back when it does not. A missing
    // source, or a name one with a file already in the new version, is left out (false, no
    // failure).
    bool keepFile(const std::string& sourcePath, const std::string& name);
    // A file of the current version that belongs to the project and is kept, as keepFile
    // keeps it, when the new version does not write it again.
    void carryOver(const std::string& name);

    // True once any step failed; commit() then refuses.
    bool failed() const { return failed_; }
    const std::string& failureReason() const { return reason_; }
    // The name in the new version of what could be neither linked, copied nor moved in: the
    // save failed for it (empty otherwise).
    const std::string& uncarriedName() const { return uncarried_; }
    // The project folder: the current version.
    std::string currentFolder() const { return store_.projectPath(id_); }

    // Carries files over, checks every file, waits for the files this save wrote, copied or
    // took in from elsewhere to be on the disk (once, all together; those linked from the
    // current version are on it already), moves in what is kept by moving, marks the folder
    // complete, swaps it in and removes the previous version. False (and the previous version
    // intact) when any step failed.
    bool commit();
    // Drops the staging folder.
    void abort();

   private:
    friend class QKProjectStore;
    Save(const QKProjectStore& store, std::string id);
    bool fail(const std::string& reason);
    // Whether `name` is one file with a file already in the new version.
    bool isTaken(const std::string& name) const;
    // Links the current version's file `name` when it holds `bytes` (`flush`: false when
    // linked, true when copied); false, with nothing done, otherwise.
    bool linkCurrentFile(const std::string& name, const kit::Bytes& bytes, bool& flush);
    // keepFile, for the commit's carried files too.
    bool keep(const std::string& sourcePath, const std::string& name);
    // Moves the kept entries in from the current version, after writing down which.
    bool moveKeptIn();
    // Whether `path` lies directly in the current version's folder.
    bool inCurrentFolder(const std::string& path) const;
    // Files up to this size are compared with the current version's.
    static constexpr size_t kLinkedFileMaxSize = 64 << 10;

    const QKProjectStore& store_;
    std::string id_;
    std::string staging_;
    struct Written {
      std::string name;
      uint64_t size;
      // Bytes this save wrote, copied or took in from outside the current version; a link to
      // a file of the current version is on the disk already.
      bool flush = true;
      // Kept as it is: checked as an entry (a regular file also by its size), whatever it is.
      bool kept = false;
      bool movedIn = false;  // kept by moving it in at the commit: not there before
    };
    std::vector<Written> written_;
    struct Move {
      std::string from, name;  // its path in the current version, its name in the new
    };
    std::vector<Move> moves_;
    std::string uncarried_;
    std::vector<std::string> carryOver_;
    std::vector<std::string> removeAfterCommit_;
    WriteClaim claim_;
    kit::Bytes layersBytes_;
    bool hasLayers_ = false;
    bool failed_ = false;
    bool finished_ = false;
    std::string reason_;
  };

  // Reconciles the project, then makes an empty staging folder. Null when `id` is not a
  // project identifier or the folder cannot be made.
  std::unique_ptr<Save> beginSave(const std::string& id) const;

 private:
  int completeness(const std::string& folder) const;
  // Moves the entries a save moved into `folder` back into `into`; false when one could not go.
  bool returnMovedIn(const std::string& folder, const std::string& into) const;
  bool isMarked(const std::string& folder) const;
  bool hasFile(const std::string& folder, const std::string& name) const;

  std::string drawings_;
  kit::Ref<FileOperations> ops_;
};

}  // namespace quillmark
