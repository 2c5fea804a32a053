// The crash-safe project folder store: names, checks before the swap, carried-over files,
// reconciliation of leftovers, the gallery listing, and saves cut off at every file operation
// (by an injected failure and by a killed child process).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/HomeLock.h"
#include "kit/foundation/OwnedFolder.h"
#include "CutOffFileOperations.h"
#include "ProgramRun.h"
#include "TempDir.h"

using namespace quillmark;
namespace fs = std::filesystem;

namespace {

kit::Bytes bytesOf(const std::string& s) { return kit::Bytes(s.begin(), s.end()); }

std::string readText(const std::string& path) {
  auto b = kit::FileManager::defaultManager().contentsAtPath(path);
  return b ? std::string(b->begin(), b->end()) : std::string("<missing>");
}

kit::Bytes layerArchive(int count, const std::string& tag) {
  std::vector<kit::Ref<QKDrawingLayer>> layers;
  for (int i = 0; i < count; ++i) {
    auto l = std::make_shared<QKDrawingLayer>();
    l->setLayerID(tag + "-L" + std::to_string(i));
    l->setLayerName("Wallpaper");
    layers.push_back(l);
  }
  return QKDrawingLayer::archivedDataWithLayers(layers);
}

// Records the names of the files written (not linked).
class RecordingOperationsForLinks : public QKProjectStore::FileOperations {
 public:
  std::multiset<std::string> written;
  kit::FileStatus writeFile(const std::string& p, const kit::Bytes& b) override {
    written.insert(kit::lastPathComponent(p));
    return FileOperations::writeFile(p, b);
  }
};

class ProjectStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = qmtest::makeTempDir("qm-store");
    ASSERT_FALSE(root.empty());
    drawings = root + "/Documents/drawings";
    fs::create_directories(drawings);
  }
  void TearDown() override { fs::remove_all(root); }

  // One version of a project: layer archive, title, flattened image and a layer image, plus
  // what the caller adds.
  bool saveVersion(const QKProjectStore& store, const std::string& id, const std::string& tag,
                   const std::function<void(QKProjectStore::Save&)>& extra = nullptr) {
    auto save = store.beginSave(id);
    if (!save) return false;
    save->writeFile("layers.txt", layerArchive(2, tag));
    save->writeFile(tag + "-L0.png", bytesOf("png-" + tag));
    save->writeFile("title.txt", bytesOf(tag));
    save->writeFile("flat.png", bytesOf("flat-" + tag));
    save->carryOver("video.mov");
    if (extra) extra(*save);
    return save->commit();
  }

  // Saves "v2" in a child process that is killed (exits with 42) at file operation `k`: its
  // exit code, 0 when the save got through.
  int saveV2KilledAt(int k, const std::function<void(QKProjectStore::Save&)>& extra = nullptr) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
      auto ops = std::make_shared<qmtest::CutOffOperations>();
      ops->mode = qmtest::CutOffOperations::Mode::ExitAt;
      ops->at = k;
      ops->unlinkable = unlinkable;
      _exit(saveVersion(QKProjectStore(drawings, ops), id, "v2", extra) ? 0 : 1);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  // The version a folder holds when every file of it is there and whole; "" otherwise.
  std::string versionOf(const std::string& folder) {
    const std::string tag = readText(folder + "/title.txt");
    auto layers = kit::FileManager::defaultManager().contentsAtPath(folder + "/layers.txt");
    if (!layers || *layers != layerArchive(2, tag)) return "";
    if (readText(folder + "/" + tag + "-L0.png") != "png-" + tag) return "";
    if (readText(folder + "/flat.png") != "flat-" + tag) return "";
    return tag;
  }

  std::set<std::string> entries() {
    std::set<std::string> out;
    for (auto& e : fs::directory_iterator(drawings)) out.insert(e.path().filename().string());
    return out;
  }

  void makeFolder(const std::string& name, const std::string& tag, bool withFlat = true, bool goodArchive = true) {
    const std::string f = drawings + "/" + name;
    fs::create_directories(f);
    auto& fm = kit::FileManager::defaultManager();
    ASSERT_TRUE(
        fm.writeAtomically(f + "/layers.txt", goodArchive ? layerArchive(2, tag) : bytesOf("not an archive")).ok());
    ASSERT_TRUE(fm.writeAtomically(f + "/" + tag + "-L0.png", bytesOf("png-" + tag)).ok());
    ASSERT_TRUE(fm.writeAtomically(f + "/title.txt", bytesOf(tag)).ok());
    if (withFlat) {
      ASSERT_TRUE(fm.writeAtomically(f + "/flat.png", bytesOf("flat-" + tag)).ok());
    }
  }

  // What a project folder may hold that the editor cannot read, each kept as it is by every
  // save: a pipe, a link to a device, a link to nothing, a folder holding a file, and a file
  // that can be neither linked nor copied (`unlinkable`, as another user's unreadable file).
  const std::vector<std::string> kept = {"K-pipe", "K-zero", "K-dangling", "K-folder", "K-file"};
  void makeKeptEntries(const std::string& folder) {
    ASSERT_EQ(::mkfifo((folder + "/K-pipe").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", folder + "/K-zero");
    fs::create_symlink("nowhere", folder + "/K-dangling");
    fs::create_directories(folder + "/K-folder");
    auto& fm = kit::FileManager::defaultManager();
    ASSERT_TRUE(fm.writeAtomically(folder + "/K-folder/inside", bytesOf("inside")).ok());
    ASSERT_TRUE(fm.writeAtomically(folder + "/K-file", bytesOf("kept bytes")).ok());
    unlinkable = {"K-file"};
  }
  std::function<void(QKProjectStore::Save&)> keepingAll() {
    return [this](QKProjectStore::Save& s) {
      for (const auto& name : kept) s.keepFile(drawings + "/" + id + "/" + name, name);
    };
  }
  // The kept entries of a folder as the save must leave them: the very entries (a link, a
  // pipe, a folder moved, never copied), where links lead, what a folder holds.
  std::map<std::string, std::string> keptEntries(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& name : kept) {
      const std::string path = folder + "/" + name;
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0) {
        out[name] = "<missing>";
        continue;
      }
      std::string what = std::to_string(st.st_ino) + " " + std::to_string(st.st_mode);
      if (S_ISLNK(st.st_mode)) what += " -> " + fs::read_symlink(path).string();
      if (S_ISDIR(st.st_mode)) what += " holding " + readText(path + "/inside");
      if (S_ISREG(st.st_mode)) what += " " + readText(path);
      out[name] = what;
    }
    return out;
  }

  std::string root, drawings;
  std::set<std::string> unlinkable;
  const std::string id = "6A1F3C2E-0000-4000-8000-0000000000AB";
};

TEST_F(ProjectStoreTest, IdentifiersThatAreNotPlainNamesAreRefused) {
  struct Case {
    std::string name;
    bool plain, project;
  } cases[] = {
      {"6A1F3C2E-0000-4000-8000-0000000000AB", true, true},
      {"layer1", true, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {".hidden", false, false},
      {"a/b", false, false},
      {"../escape", false, false},
      {"a\\b", false, false},
      {std::string("a\0b", 3), false, false},
      {std::string(201, 'x'), false, false},
      {"X_bak", true, false},
      {"X_tmp", true, false},
      {"X_ready", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QKProjectStore::isPlainIdentifier(c.name), c.plain) << c.name;
    EXPECT_EQ(QKProjectStore::isProjectIdentifier(c.name), c.project) << c.name;
  }
  QKProjectStore store(drawings);
  EXPECT_EQ(store.beginSave("../outside"), nullptr);
  EXPECT_FALSE(store.removeProject(".."));
  EXPECT_TRUE(fs::exists(drawings));
}

TEST_F(ProjectStoreTest, SavesReplaceTheFolderAndLeaveNoSiblings) {
  QKProjectStore store(drawings);
  ASSERT_TRUE(saveVersion(store, id, "v1"));
  EXPECT_EQ(entries(), std::set<std::string>{id});
  ASSERT_TRUE(saveVersion(store, id, "v2"));
  EXPECT_EQ(entries(), std::set<std::string>{id});
  EXPECT_EQ(versionOf(drawings + "/" + id), "v2");
  // Files of v1 that v2 does not write are gone with the old folder.
  EXPECT_FALSE(fs::exists(drawings + "/" + id + "/v1-L0.png"));
  EXPECT_EQ(store.projectIdentifiers(), std::vector<std::string>{id});
}

TEST_F(ProjectStoreTest, ProjectFilesThatASaveDoesNotWriteAreCarriedOver) {
  QKProjectStore store(drawings);
  const std::string outside = root + "/Documents/video.mov";
  ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(outside, bytesOf("movie-1")).ok());
  ASSERT_TRUE(saveVersion(store, id, "v1", [&](QKProjectStore::Save& s) {
    EXPECT_TRUE(s.adoptFile(outside, "video.mov", true));
    s.carryOver("VoiceOver.aif");  // not there: nothing to carry, not an error
  }));
  EXPECT_FALSE(fs::exists(outside)) << "the working copy moves into the project";
  EXPECT_EQ(readText(drawings + "/" + id + "/video.mov"), "movie-1");

  ASSERT_TRUE(saveVersion(store, id, "v2"));
  EXPECT_EQ(readText(drawings + "/" + id + "/video.mov"), "movie-1");

  // A new working copy wins over the carried-over one.
  ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(outside, bytesOf("movie-2")).ok());
  ASSERT_TRUE(saveVersion(store, id, "v3", [&](QKProjectStore::Save& s) { s.adoptFile(outside, "video.mov", true); }));
  EXPECT_EQ(readText(drawings + "/" + id + "/video.mov"), "movie-2");
}

// A file system that says a write succeeded while it kept only part of the bytes.
class ShortWrites : public QKProjectStore::FileOperations {
 public:
  std::string victim;
  kit::FileStatus writeFile(const std::string& p, const kit::Bytes& b) override {
    if (kit::lastPathComponent(p) != victim) return FileOperations::writeFile(p, b);
    return FileOperations::writeFile(p, kit::Bytes(b.begin(), b.begin() + b.size() / 2));
  }
};

TEST_F(ProjectStoreTest, ASaveWhoseFilesDoNotCheckOutKeepsThePreviousVersion) {
  ASSERT_TRUE(saveVersion(QKProjectStore(drawings), id, "v1"));
  for (std::string victim : {"layers.txt", "flat.png", "v2-L0.png"}) {
    auto ops = std::make_shared<ShortWrites>();
    ops->victim = victim;
    QKProjectStore store(drawings, ops);
    EXPECT_FALSE(saveVersion(store, id, "v2")) << victim;
    EXPECT_EQ(entries(), std::set<std::string>{id}) << victim;
    EXPECT_EQ(versionOf(drawings + "/" + id), "v1") << victim;
  }
  // A save that never wrote its layer archive is not a version either.
  QKProjectStore store(drawings);
  auto save = store.beginSave(id);
  ASSERT_TRUE(save);
  save->writeFile("flat.png", bytesOf("x"));
  EXPECT_FALSE(save->commit());
  EXPECT_EQ(versionOf(drawings + "/" + id), "v1");
  // Writes outside the staging folder are refused.
  auto other = store.beginSave(id);
  EXPECT_FALSE(other->writeFileAtPath(drawings + "/" + id + "/flat.png", bytesOf("x")));
  EXPECT_TRUE(other->failed());
  EXPECT_FALSE(other->commit());
  EXPECT_EQ(versionOf(drawings + "/" + id), "v1");
}

TEST_F(ProjectStoreTest, LeftoversOfAnInterruptedSaveAreReconciled) {
  struct Layout {
    const char* what;
    std::function<void()> make;
    std::string expected;  // version left in the project folder, "" for none
  };
  const std::string P = id, B = id + "_bak", R = id + "_ready", S = id + "_tmp";
  std::vector<Layout> layouts = {
      {"writing the new folder", [&] { makeFolder(P, "v1"); makeFolder(S, "v2", false); }, "v1"},
      {"new folder checked", [&] { makeFolder(P, "v1"); makeFolder(R, "v2"); }, "v2"},
      {"old folder backed up", [&] { makeFolder(B, "v1"); makeFolder(R, "v2"); }, "v2"},
      {"swapped, backup not yet removed", [&] { makeFolder(P, "v2"); makeFolder(B, "v1"); }, "v2"},
      {"first save checked", [&] { makeFolder(R, "v2"); }, "v2"},
      {"first save cut off", [&] { makeFolder(S, "v2"); }, ""},
      {"the older layout: half-written folder beside its backup",
       [&] { makeFolder(P, "v2", false); makeFolder(B, "v1"); }, "v1"},
      {"only a backup", [&] { makeFolder(B, "v1"); }, "v1"},
      {"unreadable ready folder", [&] { makeFolder(P, "v1"); makeFolder(R, "v2", true, false); }, "v1"},
      {"a marked staging folder cut off before its layer archive",
       [&] {
         makeFolder(P, "v1");
         fs::create_directories(drawings + "/" + S);
         ASSERT_TRUE(kit::FileManager::defaultManager()
                         .writeAtomically(drawings + "/" + S + "/" + kit::OwnedFolder::kMarkerName,
                                          kit::OwnedFolder::markerBytes())
                         .ok());
       },
       "v1"},
  };
  for (const auto& layout : layouts) {
    fs::remove_all(drawings);
    fs::create_directories(drawings);
    layout.make();
    QKProjectStore store(drawings);
    auto listed = store.projectIdentifiers();
    if (layout.expected.empty()) {
      EXPECT_TRUE(listed.empty()) << layout.what;
      EXPECT_TRUE(entries().empty()) << layout.what;
      continue;
    }
    EXPECT_EQ(listed, std::vector<std::string>{id}) << layout.what;
    EXPECT_EQ(entries(), std::set<std::string>{id}) << layout.what;
    EXPECT_EQ(versionOf(drawings + "/" + id), layout.expected) << layout.what;
    // Opening reconciles the same way, and a later save starts from the winner.
    EXPECT_TRUE(store.reconcileProject(id));
    ASSERT_TRUE(saveVersion(store, id, "v3")) << layout.what;
    EXPECT_EQ(entries(), std::set<std::string>{id}) << layout.what;
  }
}

// Folders named like the store's siblings that the program did not make: a user's
// "Holiday_tmp" was removed whenever the projects were listed. Only staging folders the program
// marked, or that hold or stand beside one of its layer archives (earlier versions), go.
TEST_F(ProjectStoreTest, SiblingNamedFoldersThatTheProgramDidNotMakeStay) {
  auto& fm = kit::FileManager::defaultManager();
  fs::create_directories(drawings + "/Holiday_tmp/pictures");
  ASSERT_TRUE(fm.writeAtomically(drawings + "/Holiday_tmp/pictures/beach.jpg", bytesOf("the user's")).ok());
  fs::create_directories(drawings + "/Holiday");
  ASSERT_TRUE(fm.writeAtomically(drawings + "/Holiday/notes.txt", bytesOf("the user's")).ok());
  fs::create_directories(drawings + "/" + id + "_tmp");
  ASSERT_TRUE(fm.writeAtomically(drawings + "/" + id + "_tmp/draft.txt", bytesOf("the user's")).ok());
  ASSERT_TRUE(kit::OwnedFolder::make(drawings + "/layerPreview"));  // marked, and no project
  const auto before = entries();
  QKProjectStore store(drawings);
  EXPECT_TRUE(store.projectIdentifiers().empty());
  EXPECT_TRUE(kit::OwnedFolder::isOwned(drawings + "/layerPreview")) << "listing keeps other folders' markers";
  EXPECT_FALSE(store.isOwnStaging("Holiday"));
  EXPECT_FALSE(store.isOwnStaging(id));
  EXPECT_FALSE(store.removeProject("Holiday")) << "the user's folder is no project to remove";
  EXPECT_EQ(entries(), before);
  EXPECT_EQ(readText(drawings + "/Holiday_tmp/pictures/beach.jpg"), "the user's");
  // A save never writes over, or removes, a folder of its staging name that is not its own.
  EXPECT_EQ(store.beginSave(id), nullptr);
  EXPECT_EQ(readText(drawings + "/" + id + "_tmp/draft.txt"), "the user's");
  // Its own staging folder is marked from the start, and the finished folder is not.
  fs::remove_all(drawings + "/" + id + "_tmp");
  auto save = store.beginSave(id);
  ASSERT_TRUE(save);
  EXPECT_TRUE(store.isOwnStaging(id));
  EXPECT_TRUE(kit::OwnedFolder::isOwned(save->folder()));
  save->writeFile("layers.txt", layerArchive(1, "v1"));
  save->writeFile("flat.png", bytesOf("flat"));
  ASSERT_TRUE(save->commit());
  EXPECT_FALSE(fs::exists(drawings + "/" + id + "/" + kit::OwnedFolder::kMarkerName));
}

// No two entries of a saved folder share a file: a second write, link or adoption of a name
// already in the new version, or of one that differs only in case, fails the save, and the
// previous version stays as it was. Identifiers that would name another's files are told
// apart by case and extension.
TEST_F(ProjectStoreTest, NoTwoEntriesOfASaveShareAFile) {
  ASSERT_TRUE(saveVersion(QKProjectStore(drawings), id, "v1"));
  QKProjectStore store(drawings);
  const std::string movie = root + "/movie";
  ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(movie, bytesOf("movie")).ok());
  struct Case {
    const char* what;
    std::function<bool(QKProjectStore::Save&)> second;
  };
  const std::vector<Case> cases = {
      {"the same name twice", [](auto& s) { return s.writeFile("A.png", bytesOf("state of A.png")); }},
      {"a name differing in case", [](auto& s) { return s.writeFile("a.PNG", bytesOf("other")); }},
      {"the layer archive overwritten", [](auto& s) { return s.writeFile("layers.txt", bytesOf("a state")); }},
      {"a file adopted over a written one", [&](auto& s) { return s.adoptFile(movie, "A.png", false); }},
  };
  for (const auto& c : cases) {
    auto save = store.beginSave(id);
    ASSERT_TRUE(save) << c.what;
    ASSERT_TRUE(save->writeFile("layers.txt", layerArchive(2, "v2"))) << c.what;
    ASSERT_TRUE(save->writeFile("A.png", bytesOf("picture of A"))) << c.what;
    EXPECT_FALSE(c.second(*save)) << c.what;
    EXPECT_TRUE(save->failed()) << c.what;
    save->writeFile("flat.png", bytesOf("flat-v2"));
    EXPECT_FALSE(save->commit()) << c.what;
    EXPECT_EQ(versionOf(drawings + "/" + id), "v1") << c.what;
    EXPECT_EQ(entries(), std::set<std::string>{id}) << c.what;
  }

  struct Clash {
    std::vector<std::string> ids;
    std::vector<bool> taken;
  };
  const std::vector<Clash> clashes = {
      {{"A", "A.png"}, {true, false}},          // A's picture is "A.png"
      {{"A.png", "A"}, {true, false}},          // and the other way round
      {{"flat"}, {false}},                      // "flat.png" is the flattened image
      {{"layers"}, {false}},                    // one extension from "layers.txt"
      {{"layers.txt"}, {false}},                // the layer archive itself
      {{"title"}, {false}},                     // "title.txt"
      {{"VoiceOver"}, {false}},                 // "VoiceOver.aif"
      {{"B", "BLabel"}, {true, false}},         // B's text state is "BLabel.txt"
      {{"B", "BVideo"}, {true, false}},         // and its movie "BVideo.mov"
      {{"front", "Front", "FRONT.png"}, {true, false, false}},  // case
      {{"5EED0000-A", "5EED0000-B", "Title2"}, {true, true, true}},
  };
  for (const auto& c : clashes) {
    QKProjectStore::FolderNames names;
    for (size_t i = 0; i < c.ids.size(); ++i) EXPECT_EQ(names.takeLayer(c.ids[i]), c.taken[i]) << c.ids[i];
  }
}

TEST_F(ProjectStoreTest, ListingShowsProjectsNewestFirstOnceEach) {
  makeFolder("AAA", "a");
  makeFolder("BBB", "b");
  makeFolder("CCC", "c");
  makeFolder("CCC_bak", "c-old");
  fs::create_directories(drawings + "/layerPreview");
  fs::create_directories(drawings + "/.hidden");
  ASSERT_TRUE(
      kit::FileManager::defaultManager().writeAtomically(drawings + "/.hidden/layers.txt", layerArchive(1, "h")).ok());
  ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(drawings + "/stray.txt", bytesOf("x")).ok());
  auto setTime = [&](const std::string& name, int seconds) {
    fs::last_write_time(drawings + "/" + name + "/layers.txt",
                        fs::file_time_type::clock::now() - std::chrono::seconds(seconds));
  };
  setTime("AAA", 300);
  setTime("BBB", 100);
  setTime("CCC", 200);
  QKProjectStore store(drawings);
  EXPECT_EQ(store.projectIdentifiers(), (std::vector<std::string>{"BBB", "CCC", "AAA"}));
  EXPECT_FALSE(fs::exists(drawings + "/CCC_bak"));
  EXPECT_EQ(versionOf(drawings + "/CCC"), "c");
  // Removing a project removes its leftovers too.
  makeFolder("BBB_ready", "b2");
  EXPECT_TRUE(store.removeProject("BBB"));
  EXPECT_FALSE(fs::exists(drawings + "/BBB_ready"));
  EXPECT_EQ(store.projectIdentifiers(), (std::vector<std::string>{"CCC", "AAA"}));
}

// Saves v2 over v1 with the store's operations cut off at step k, for every k, then lists and
// opens: the project is listed once and holds v1 or v2 complete, and a reported success means v2.
// Cut off at each step, plainly and with entries of the current version kept as they are
// (some of them moved in, and back when the save does not go through): one complete version,
// every kept entry in it, nothing left beside it.
TEST_F(ProjectStoreTest, ASaveCutOffAtAnyFileOperationLeavesACompleteVersion) {
  const std::string movie = root + "/movie";
  for (bool withKept : {false, true}) {
    for (auto mode : {qmtest::CutOffOperations::Mode::FailFrom, qmtest::CutOffOperations::Mode::FailOnly}) {
      for (int k = 0;; ++k) {
        SCOPED_TRACE((withKept ? "with kept entries, step " : "step ") + std::to_string(k));
        fs::remove_all(drawings);
        fs::create_directories(drawings);
        ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(movie, bytesOf("movie")).ok());
        ASSERT_TRUE(saveVersion(QKProjectStore(drawings), id, "v1",
                                [&](QKProjectStore::Save& s) { s.adoptFile(movie, "video.mov", false); }));
        std::map<std::string, std::string> before;
        if (withKept) {
          makeKeptEntries(drawings + "/" + id);
          before = keptEntries(drawings + "/" + id);
        }
        auto ops = std::make_shared<qmtest::CutOffOperations>();
        ops->mode = mode;
        ops->at = k;
        ops->unlinkable = unlinkable;
        const bool ok = saveVersion(QKProjectStore(drawings, ops), id, "v2", withKept ? keepingAll() : nullptr);
        const bool reached = ops->count > k;

        QKProjectStore store(drawings);
        EXPECT_EQ(store.projectIdentifiers(), std::vector<std::string>{id});
        const std::string version = versionOf(drawings + "/" + id);
        EXPECT_TRUE(version == "v1" || version == "v2") << " left " << version;
        if (ok) {
          EXPECT_EQ(version, "v2");
        }
        EXPECT_EQ(readText(drawings + "/" + id + "/video.mov"), "movie");
        EXPECT_EQ(entries(), std::set<std::string>{id});
        if (withKept) {
          EXPECT_EQ(keptEntries(drawings + "/" + id), before);
          EXPECT_FALSE(fs::exists(drawings + "/" + id + "/.quillmark-moved-in"));
        }
        if (!reached) {
          EXPECT_TRUE(ok);
          EXPECT_GT(k, 8) << "the save has more steps than that";
          break;
        }
      }
    }
  }
}

// Files the current version holds with the same bytes (layers that did not change) are linked
// from it, not written: the new version shares them, and a save cut off at any step, the
// linking included, still leaves one complete version with every file whole.
TEST_F(ProjectStoreTest, UnchangedFilesAreLinkedAndASaveCutOffAnywhereLeavesACompleteVersion) {
  auto withState = [](const std::string& tag) {
    return [tag](QKProjectStore::Save& s) {
      s.writeFile("L-state", bytesOf("unchanged layer state"));
      s.writeFile("M-state", bytesOf("moved layer state " + tag));
    };
  };
  auto inode = [](const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? uint64_t(st.st_ino) : uint64_t(0);
  };
  {
    ASSERT_TRUE(saveVersion(QKProjectStore(drawings), id, "v1", withState("v1")));
    const uint64_t before = inode(drawings + "/" + id + "/L-state");
    auto ops = std::make_shared<RecordingOperationsForLinks>();
    ASSERT_TRUE(saveVersion(QKProjectStore(drawings, ops), id, "v2", withState("v2")));
    EXPECT_EQ(versionOf(drawings + "/" + id), "v2");
    EXPECT_EQ(readText(drawings + "/" + id + "/L-state"), "unchanged layer state");
    EXPECT_EQ(inode(drawings + "/" + id + "/L-state"), before) << "the very file of the previous version";
    EXPECT_EQ(ops->written.count("L-state"), 0u);
    EXPECT_EQ(ops->written.count("M-state"), 1u) << "a file whose bytes differ is written";
    EXPECT_EQ(ops->written.count("layers.txt"), 1u);
    // The same version saved again: the layer archive (whose date is the project's) and the
    // pictures are written all the same.
    auto again = std::make_shared<RecordingOperationsForLinks>();
    ASSERT_TRUE(saveVersion(QKProjectStore(drawings, again), id, "v2", withState("v2")));
    EXPECT_EQ(versionOf(drawings + "/" + id), "v2");
    EXPECT_EQ(again->written,
              (std::multiset<std::string>{"layers.txt", "flat.png", "v2-L0.png", kit::OwnedFolder::kMarkerName}));
  }
  for (auto mode : {qmtest::CutOffOperations::Mode::FailFrom, qmtest::CutOffOperations::Mode::FailOnly}) {
    for (int k = 0;; ++k) {
      fs::remove_all(drawings);
      fs::create_directories(drawings);
      ASSERT_TRUE(saveVersion(QKProjectStore(drawings), id, "v1", withState("v1")));
      auto ops = std::make_shared<qmtest::CutOffOperations>();
      ops->mode = mode;
      ops->at = k;
      const bool ok = saveVersion(QKProjectStore(drawings, ops), id, "v2", withState("v2"));
      const bool reached = ops->count > k;

      QKProjectStore store(drawings);
      EXPECT_EQ(store.projectIdentifiers(), std::vector<std::string>{id}) << "step " << k;
      const std::string folder = drawings + "/" + id;
      const std::string version = versionOf(folder);
      EXPECT_TRUE(version == "v1" || version == "v2") << "step " << k << " left " << version;
      if (ok) {
        EXPECT_EQ(version, "v2") << "step " << k;
      }
      EXPECT_EQ(readText(folder + "/L-state"), "unchanged layer state") << "step " << k;
      EXPECT_EQ(readText(folder + "/M-state"), "moved layer state " + version) << "step " << k;
      EXPECT_EQ(entries(), std::set<std::string>{id}) << "step " << k;
      if (!reached) {
        EXPECT_TRUE(ok);
        break;
      }
    }
  }
  // The process killed at each step.
  for (int k = 0;; ++k) {
    fs::remove_all(drawings);
    fs::create_directories(drawings);
    ASSERT_TRUE(saveVersion(QKProjectStore(drawings), id, "v1", withState("v1")));
    const int code = saveV2KilledAt(k, withState("v2"));
    ASSERT_TRUE(code == 0 || code == qmtest::CutOffOperations::kExitStatus) << "step " << k;
    QKProjectStore store(drawings);
    EXPECT_EQ(store.projectIdentifiers(), std::vector<std::string>{id}) << "step " << k;
    const std::string folder = drawings + "/" + id;
    const std::string version = versionOf(folder);
    EXPECT_TRUE(version == "v1" || version == "v2") << "step " << k << " left " << version;
    EXPECT_EQ(readText(folder + "/L-state"), "unchanged layer state") << "step " << k;
    EXPECT_EQ(readText(folder + "/M-state"), "moved layer state " + version) << "step " << k;
    EXPECT_EQ(entries(), std::set<std::string>{id}) << "step " << k;
    if (code == 0) {
      EXPECT_EQ(version, "v2");
      break;
    }
  }
}

TEST_F(ProjectStoreTest, ASaveKilledAtAnyFileOperationLeavesACompleteVersion) {
  for (bool withKept : {false, true}) {
    for (int k = 0;; ++k) {
      SCOPED_TRACE((withKept ? "with kept entries, step " : "step ") + std::to_string(k));
      fs::remove_all(drawings);
      fs::create_directories(drawings);
      ASSERT_TRUE(saveVersion(QKProjectStore(drawings), id, "v1"));
      std::map<std::string, std::string> before;
      if (withKept) {
        makeKeptEntries(drawings + "/" + id);
        before = keptEntries(drawings + "/" + id);
      }
      const int code = saveV2KilledAt(k, withKept ? keepingAll() : nullptr);
      ASSERT_TRUE(code == 0 || code == qmtest::CutOffOperations::kExitStatus);

      QKProjectStore store(drawings);
      EXPECT_EQ(store.projectIdentifiers(), std::vector<std::string>{id});
      const std::string version = versionOf(drawings + "/" + id);
      EXPECT_TRUE(version == "v1" || version == "v2") << " left " << version;
      EXPECT_EQ(entries(), std::set<std::string>{id});
      if (withKept) {
        EXPECT_EQ(keptEntries(drawings + "/" + id), before);
        EXPECT_FALSE(fs::exists(drawings + "/" + id + "/.quillmark-moved-in"));
      }
      if (code == 0) {
        EXPECT_EQ(version, "v2");
        break;
      }
    }
  }
}

// Written files are flushed on a thread of the store's own. A child forked while it is busy
// has no such thread: it must flush its own files and not wait for one, nor for the lock that
// thread held at the fork.
TEST_F(ProjectStoreTest, AChildForkedWhileFilesAreFlushingSavesOnItsOwn) {
  ASSERT_TRUE(saveVersion(QKProjectStore(drawings), id, "v1"));
  const std::string busy = root + "/busy";
  fs::create_directories(busy);
  const kit::Bytes megabyte(1 << 20, 7);
  for (int round = 0; round < 3; ++round) {
    QKProjectStore::FileOperations ops;
    for (int i = 0; i < 24; ++i)
      ASSERT_TRUE(ops.writeFile(busy + "/f" + std::to_string(i), megabyte).ok());
    const int code = saveV2KilledAt(-1);
    // A child that hangs is ended by the test's time limit.
    ASSERT_EQ(code, 0) << "round " << round;
    EXPECT_EQ(versionOf(drawings + "/" + id), "v2") << "round " << round;
    ASSERT_TRUE(saveVersion(QKProjectStore(drawings), id, "v1"));
  }
}

// What reaches the disk, in which order: every file this save wrote, copied or took in from
// elsewhere is flushed once, all in one go, before the folder's entries and before the folder
// may count as complete (a file linked from the current version is on the disk already); then
// the renames in order, flushed together.
class RecordingOperations : public QKProjectStore::FileOperations {
 public:
  std::vector<std::string> log;
  kit::FileStatus writeFile(const std::string& p, const kit::Bytes& b) override {
    log.push_back("write " + kit::lastPathComponent(p));
    return FileOperations::writeFile(p, b);
  }
  bool syncFiles(const std::vector<std::string>& paths) override {
    std::set<std::string> names;
    for (const auto& p : paths) names.insert(kit::lastPathComponent(p));
    std::string line = "sync files";
    for (const auto& n : names) line += " " + n;
    log.push_back(line);
    return FileOperations::syncFiles(paths);
  }
  bool syncDirectory(const std::string& p) override {
    log.push_back("sync folder " + kit::lastPathComponent(p));
    return FileOperations::syncDirectory(p);
  }
  kit::FileStatus moveItem(const std::string& a, const std::string& b) override {
    log.push_back("move " + kit::lastPathComponent(a) + " " + kit::lastPathComponent(b));
    return FileOperations::moveItem(a, b);
  }
  kit::FileStatus linkItem(const std::string& a, const std::string& b) override {
    if (unlinkable.count(kit::lastPathComponent(a))) return kit::FileStatus::failure("cannot be linked nor read");
    return FileOperations::linkItem(a, b);
  }
  std::set<std::string> unlinkable;
};

TEST_F(ProjectStoreTest, EveryFileReachesTheDiskOnceBeforeTheFolderCounts) {
  const std::string movie = root + "/movie";
  ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(movie, bytesOf("movie")).ok());
  ASSERT_TRUE(saveVersion(QKProjectStore(drawings), id, "v1"));
  auto ops = std::make_shared<RecordingOperations>();
  ASSERT_TRUE(saveVersion(QKProjectStore(drawings, ops), id, "v2", [&](QKProjectStore::Save& s) {
    s.adoptFile(movie, "video.mov", false);
    s.carryOver("v1-L0.png");  // a file of the current version kept
  }));
  std::vector<std::string> syncs, afterWrites;
  bool writing = true;
  for (const auto& line : ops->log) {
    if (line.rfind("write ", 0) == 0) {
      EXPECT_TRUE(writing) << "a file written after the flush: " << line;
      continue;
    }
    writing = false;
    afterWrites.push_back(line);
  }
  const std::string P = id, R = id + "_ready", B = id + "_bak", S = id + "_tmp";
  EXPECT_EQ(afterWrites, (std::vector<std::string>{
                             "sync files flat.png layers.txt title.txt v2-L0.png video.mov",
                             "sync folder " + S, "move " + S + " " + R, "move " + P + " " + B, "move " + R + " " + P,
                             "sync folder drawings"}));
  EXPECT_EQ(readText(drawings + "/" + id + "/v1-L0.png"), "png-v1");
}

// A file system on which folders cannot be flushed, and the attributes of one file cannot be read.
class UnflushedFolders : public QKProjectStore::FileOperations {
 public:
  bool flushes = false;
  std::string unreadable;
  bool syncDirectory(const std::string& p) override { return flushes && FileOperations::syncDirectory(p); }
  kit::Result<kit::FileAttributes> attributes(const std::string& p) override {
    if (p == unreadable) return kit::Result<kit::FileAttributes>::failure("injected failure");
    return FileOperations::attributes(p);
  }
};

// Entries of the current version kept as they are (a pipe, links to a device and to nothing, a
// folder, a file that can be neither linked nor copied) go into every new version as the very
// entries they are, and none is flushed: a pipe or a device cannot be, and every save failed.
TEST_F(ProjectStoreTest, KeptEntriesGoIntoEveryVersionAsTheyAreAndAreNeverFlushed) {
  ASSERT_TRUE(saveVersion(QKProjectStore(drawings), id, "v1"));
  makeKeptEntries(drawings + "/" + id);
  const auto before = keptEntries(drawings + "/" + id);
  for (const char* tag : {"v2", "v3"}) {
    SCOPED_TRACE(tag);
    auto ops = std::make_shared<RecordingOperations>();
    ops->unlinkable = unlinkable;
    ASSERT_TRUE(saveVersion(QKProjectStore(drawings, ops), id, tag, keepingAll()));
    EXPECT_EQ(versionOf(drawings + "/" + id), tag);
    EXPECT_EQ(keptEntries(drawings + "/" + id), before);
    for (const auto& line : ops->log) {
      if (line.rfind("sync files", 0) == 0) {
        for (const auto& name : kept) EXPECT_EQ(line.find(name), std::string::npos) << line;
      }
    }
    EXPECT_EQ(entries(), std::set<std::string>{id});
    EXPECT_FALSE(fs::exists(drawings + "/" + id + "/.quillmark-moved-in"));
  }
}

TEST_F(ProjectStoreTest, ReconciliationKeepsTheBackupUntilTheNewFolderIsOnTheDisk) {
  // The current folder moved aside, the checked new one renamed into place: a crash before the
  // folder is flushed may undo that rename, so the backup must still be there.
  makeFolder(id, "v1");
  makeFolder(id + "_ready", "v2");
  auto ops = std::make_shared<UnflushedFolders>();
  EXPECT_TRUE(QKProjectStore(drawings, ops).reconcileProject(id));
  EXPECT_EQ(versionOf(drawings + "/" + id), "v2");
  EXPECT_EQ(versionOf(drawings + "/" + id + "_bak"), "v1");
  // Once the folder flushes, the next reconciliation tidies up.
  ops->flushes = true;
  EXPECT_TRUE(QKProjectStore(drawings, ops).reconcileProject(id));
  EXPECT_EQ(entries(), std::set<std::string>{id});
  EXPECT_EQ(versionOf(drawings + "/" + id), "v2");
}

TEST_F(ProjectStoreTest, AFileThatIsThereButCannotBeTakenFailsTheSave) {
  ASSERT_TRUE(saveVersion(QKProjectStore(drawings), id, "v1"));
  const std::string movie = root + "/movie";
  struct Case {
    const char* what;
    std::function<void()> make;
    bool unreadable;
    bool saved;
  } cases[] = {
      {"not there", [&] { fs::remove_all(movie); }, false, true},
      {"attributes unreadable",
       [&] { ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(movie, bytesOf("m")).ok()); }, true,
       false},
      {"a folder", [&] { fs::remove_all(movie); fs::create_directories(movie); }, false, false},
  };
  for (const auto& c : cases) {
    c.make();
    auto ops = std::make_shared<UnflushedFolders>();
    ops->flushes = true;
    if (c.unreadable) ops->unreadable = movie;
    const bool saved = saveVersion(QKProjectStore(drawings, ops), id, "v2", [&](QKProjectStore::Save& s) {
      EXPECT_FALSE(s.adoptFile(movie, "video.mov", true)) << c.what;
    });
    EXPECT_EQ(saved, c.saved) << c.what;
    EXPECT_EQ(versionOf(drawings + "/" + id), c.saved ? "v2" : "v1") << c.what;
    if (c.saved) {
      ASSERT_TRUE(saveVersion(QKProjectStore(drawings), id, "v1"));
    }
  }
}

// A second program started on the same home while the first saves in a loop: its listing took
// the first one's staging folder for a leftover and removed it while it was swapped in, and the
// project was left empty within a few saves. The second start ends at once, saying why, and
// writes nothing; every save of the first holds its project whole; once the first has ended, the
// program starts again on that home. So also with a folder where earlier versions kept a lock
// file (Library/quillmark.lock): it left every start without a lock, and all of them ran.
TEST_F(ProjectStoreTest, ASecondProgramOnTheHomeEndsAndEverySaveOfTheFirstStaysWhole) {
  ASSERT_TRUE(saveVersion(QKProjectStore(drawings), id, "v0"));
  for (const bool folderAtLockPath : {false, true}) {
    SCOPED_TRACE(folderAtLockPath ? "a folder at Library/quillmark.lock" : "the ordinary case");
    fs::remove_all(root + "/Library");
    fs::remove_all(root + "/tmp");
    fs::create_directories(root + "/Library/Preferences");
    fs::create_directories(root + "/tmp");
    if (folderAtLockPath) fs::create_directories(root + "/Library/quillmark.lock");
    const std::string stop = root + "/stop", busy = root + "/saving";
    fs::remove(stop);
    fs::remove(busy);
    pid_t saver = fork();
    ASSERT_GE(saver, 0);
    if (saver == 0) {
      // The first program: it takes the home as the program does (and goes on as it does when
      // the home is not busy), says whether it holds it, and saves until told to stop.
      kit::HomeLock lock(root);
      if (lock.state() == kit::HomeLock::State::Busy) _exit(2);
      const bool held = lock.state() == kit::HomeLock::State::Held;
      QKProjectStore store(drawings);
      for (int n = 1; !fs::exists(stop); ++n) {
        const std::string tag = "v" + std::to_string(n);
        if (!saveVersion(store, id, tag) || versionOf(drawings + "/" + id) != tag) _exit(3);
        if (n == 1) (void)kit::FileManager::defaultManager().writeAtomically(busy, bytesOf(held ? "held" : "not held"));
      }
      _exit(0);
    }
    for (int i = 0; i < 2000 && !fs::exists(busy); ++i) ::poll(nullptr, 0, 10);
    ASSERT_TRUE(fs::exists(busy));
    EXPECT_EQ(readText(busy), "held");
    const std::string out = qmtest::makeTempDir("qm-second");
    for (int start = 0; start < 12; ++start) {
      auto run = qmtest::runProgram(root, out + "/shot.png");
      EXPECT_TRUE(run.ended) << start;
      EXPECT_NE(run.status, 0) << start;
      EXPECT_NE(run.errors.find("already running with the home " + root), std::string::npos) << run.errors;
    }
    ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(stop, bytesOf("1")).ok());
    int status = -1;
    ASSERT_EQ(waitpid(saver, &status, 0), saver);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "saver status " << status;
    EXPECT_NE(versionOf(drawings + "/" + id), "");
    EXPECT_FALSE(fs::exists(out + "/shot.png"));
    EXPECT_FALSE(fs::exists(root + "/Library/Preferences/quillmark.plist"));
    EXPECT_FALSE(fs::exists(root + "/tmp/quillmark"));
    // The lock went with the first program.
    auto again = qmtest::runProgram(root, out + "/shot.png");
    EXPECT_TRUE(again.ended && again.status == 0) << again.errors;
    EXPECT_TRUE(fs::exists(out + "/shot.png"));
    fs::remove_all(out);
  }
}

// A home the program cannot lock (here: not a folder; also a file system that takes no locks):
// nothing would tell whether another program saves into it, so the program says so and does
// not start.
TEST_F(ProjectStoreTest, AHomeThatCannotBeLockedIsNotStarted) {
  const std::string home = root + "/home";
  ASSERT_TRUE(kit::FileManager::defaultManager().writeAtomically(home, bytesOf("a file")).ok());
  const std::string out = qmtest::makeTempDir("qm-unlocked");
  auto run = qmtest::runProgram(home, out + "/shot.png");
  EXPECT_TRUE(run.ended);
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.errors.find("Cannot lock the home " + home), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("Quillmark does not start"), std::string::npos) << run.errors;
  EXPECT_FALSE(fs::exists(out + "/shot.png"));
  EXPECT_EQ(readText(home), "a file");
  fs::remove_all(out);
}

}  // namespace
