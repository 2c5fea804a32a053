// Layers the editor cannot take in (a picture, a text state or a state it cannot read, an
// identifier that cannot name its files) are not shown, and a title it cannot read is not
// shown either; the user is told once, and every save keeps their records in place and their
// files as the very entries they are, or fails and names the layer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "HostileFiles.h"
#include "CutOffFileOperations.h"
#include "PermissionsApply.h"
#include "support/PngFileCheck.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "editor/SetupTestFixture.h"
#include "kit/components/AlertDialog.h"
#include "kit/foundation/WorkerPool.h"
#include "kit/graphics/Image.h"
#include "kit/ui/ImageView.h"

using quillmark::QKDrawingLayer;
namespace fs = std::filesystem;

namespace {

std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> listedIDs(const std::string& folder) {
  std::vector<std::string> ids;
  for (const auto& l : QKDrawingLayer::layersFromFile(folder + "/layers.txt")) ids.push_back(l->layerID());
  return ids;
}

std::vector<std::string> shownIDs(quillmark::QKDrawingViewController& e) {
  std::vector<std::string> ids;
  for (const auto& l : e.layers()) ids.push_back(l->layerID());
  return ids;
}

std::vector<std::string> dialogTexts() {
  std::vector<std::string> texts;
  for (const auto& d : kit::AlertDialog::visibleDialogs()) texts.push_back(d->subtitle());
  return texts;
}

void closeDialogs() {
  for (const auto& d : kit::AlertDialog::visibleDialogs()) d->hide();
}

// A stroke drawn by a drag across the middle of the canvas.
void drawStroke(qmtest::EditorSession& s, quillmark::QKDrawingViewController& e) {
  auto canvas = e.layerContainerView();
  const kit::Rect r = canvas->convertRectToView(canvas->bounds(), nullptr);
  s.backend().drag({r.x() + r.width() * 0.3, r.center().y}, {r.x() + r.width() * 0.7, r.center().y + 20});
  s.backend().advance(0.5);
}

struct Case {
  const char* what;
  std::string id;       // the layer that cannot be taken in
  kit::Bytes picture;   // its picture file
  bool unreadable = false;
};

// A project of three layers, the middle one not taken in. It is opened, one stroke is drawn, it
// is saved twice and opened again: the middle layer's record stays between the other two, its
// files are the same files, and the message says so at each opening.
void keepsTheMiddleLayerThroughEverySave(const Case& c) {
  SCOPED_TRACE(c.what);
  qmtest::EditorSession s;
  const std::string id = "0BAD0000-0000-4000-8000-00000000CA5E";
  const std::string folder = s.projectFolder(id);
  hostile::writeFile(folder + "/layers.txt", hostile::layerList({"Front", c.id, "Back"}));
  const kit::Size canvas{1080, 1920};
  for (const std::string& layer : {std::string("Front"), c.id, std::string("Back")}) {
    hostile::writeFile(folder + "/" + layer, hostile::layerState(canvas));
  }
  hostile::writeFile(folder + "/Front.png", hostile::solidPng(40, 40, 0xE02020));
  hostile::writeFile(folder + "/Back.png", hostile::solidPng(40, 40, 0x2040E0));
  hostile::writeFile(folder + "/" + c.id + ".png", c.picture);
  hostile::writeFile(folder + "/" + c.id + "Label.txt", hostile::layerState(canvas));
  const std::vector<std::string> kept = {c.id, c.id + ".png", c.id + "Label.txt"};
  std::map<std::string, std::string> before;
  for (const auto& name : kept) before[name] = fileBytes(folder + "/" + name);

  std::optional<qmtest::PermissionsApply> permissions;
  if (c.unreadable) {
    ::chmod((folder + "/" + c.id + ".png").c_str(), 0);
    permissions.emplace();
    std::ifstream probe(folder + "/" + c.id + ".png");
    if (probe.good() || !permissions->active()) {
      ::chmod((folder + "/" + c.id + ".png").c_str(), 0644);
      GTEST_SKIP() << "permissions cannot be made to apply";
    }
  }

  auto e = s.open(id);
  s.backend().advance(1);
  EXPECT_EQ(shownIDs(*e), (std::vector<std::string>{"Front", "Back"}));
  EXPECT_EQ(e->keptLayerCount(), 1u);
  EXPECT_EQ(dialogTexts(), std::vector<std::string>{"1 layer could not be shown and is kept as it is."});
  closeDialogs();

  drawStroke(s, *e);
  ASSERT_FALSE(e->layers().empty());
  const std::string stroke = e->layers()[0]->layerID();
  EXPECT_EQ(shownIDs(*e), (std::vector<std::string>{stroke, "Front", "Back"})) << "the stroke is a layer of its own";
  ASSERT_TRUE(e->saveCurrentDrawing());
  e->setDidUserMakeChanges(true);
  ASSERT_TRUE(e->saveCurrentDrawing()) << "and again";

  EXPECT_EQ(listedIDs(folder), (std::vector<std::string>{stroke, "Front", c.id, "Back"}));
  for (const auto& name : kept) {
    EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
    if (!c.unreadable || name != c.id + ".png") {
      EXPECT_EQ(fileBytes(folder + "/" + name), before[name]) << name;
    }
  }
  if (c.unreadable) {
    struct stat st {};
    EXPECT_EQ(::stat((folder + "/" + c.id + ".png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0u) << "the same file, as it was";
    permissions.reset();
    EXPECT_EQ(fileBytes(folder + "/" + c.id + ".png"), before[c.id + ".png"]);
  }
  // The flattened image is the canvas, with what could be shown.
  auto flat = kit::Image::infoOfFile(folder + "/flat.png");
  EXPECT_TRUE(flat);
  EXPECT_EQ(flat ? flat->width : 0, 1080);
  EXPECT_EQ(flat ? flat->height : 0, 1920);

  if (c.unreadable) permissions.emplace();
  auto again = s.open(id);
  s.backend().advance(1);
  EXPECT_EQ(shownIDs(*again), (std::vector<std::string>{stroke, "Front", "Back"}));
  EXPECT_EQ(again->keptLayerCount(), 1u);
  EXPECT_EQ(dialogTexts(), std::vector<std::string>{"1 layer could not be shown and is kept as it is."});
  closeDialogs();
  ASSERT_TRUE(again->layers()[1]->imageView()->image());
  EXPECT_EQ(again->layers()[1]->imageView()->image()->colorAt(20, 20), (kit::RGBA8{0xE0, 0x20, 0x20, 255}));
  permissions.reset();
}

}  // namespace

TEST(KeptLayers, ALayerThatCannotBeShownKeepsItsRecordAndFilesThroughEverySave) {
  const kit::Bytes png = hostile::solidPng(40, 40, 0x30C050);
  const Case cases[] = {
      {"a truncated picture", "Cut", kit::Bytes(png.begin(), png.begin() + long(png.size() / 2))},
      {"a GIF", "Gif", kit::Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}},
      {"a picture whose zlib check value is wrong", "Damaged", pngcheck::withWrongCheckValueAfterTheRows(png)},
      {"a picture too large to open", "Wide", hostile::solidPng(65535, 1, 0x30C050)},
      {"an identifier of 201 bytes", std::string(201, 'L'), png},
      {"an identifier holding a backslash", "back\\slash", png},
  };
  for (const auto& c : cases) keepsTheMiddleLayerThroughEverySave(c);
}

// A test of its own: where file permissions cannot be made to apply, only this case is skipped.
TEST(KeptLayers, AnUnreadablePictureKeepsItsRecordAndFileThroughEverySave) {
  keepsTheMiddleLayerThroughEverySave({"an unreadable picture", "Locked", hostile::solidPng(40, 40, 0x30C050), true});
}

// A text layer whose text state cannot be read is kept too (its sticker cannot be rebuilt, and a
// save would drop the state). Kept records stay in front of the layer that was behind them when
// the shown layers are reordered, and one at the back stays at the back.
TEST(KeptLayers, KeptRecordsStayInFrontOfTheLayerThatWasBehindThem) {
  qmtest::EditorSession s;
  const std::string id = "0BAD0000-0000-4000-8000-00000000CA5F";
  const std::string folder = s.projectFolder(id);
  hostile::writeFile(folder + "/layers.txt", hostile::layerList({"A", "T", "B", "C", "G"}));
  for (const char* layer : {"A", "T", "B", "C", "G"}) {
    hostile::writeFile(folder + "/" + layer, hostile::layerState({1080, 1920}));
    hostile::writeFile(folder + "/" + layer + ".png", hostile::solidPng(20, 20, 0x808080));
  }
  hostile::writeFile(folder + "/TLabel.txt", kit::Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0', 1, 2, 3});
  hostile::writeFile(folder + "/G.png", kit::Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'});
  const std::string label = fileBytes(folder + "/TLabel.txt");

  auto e = s.open(id);
  s.backend().advance(1);
  EXPECT_EQ(shownIDs(*e), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(dialogTexts(), std::vector<std::string>{"2 layers could not be shown and are kept as they are."});
  closeDialogs();
  e->reorderLayersFromTo(2, 0);
  ASSERT_EQ(shownIDs(*e), (std::vector<std::string>{"C", "A", "B"}));
  e->setDidUserMakeChanges(true);
  ASSERT_TRUE(e->saveCurrentDrawing());
  EXPECT_EQ(listedIDs(folder), (std::vector<std::string>{"C", "A", "T", "B", "G"}));
  EXPECT_EQ(fileBytes(folder + "/TLabel.txt"), label);
  EXPECT_TRUE(fs::exists(folder + "/G.png"));
}

namespace {

// A layer state placing its layer at 400x300 around (250, 700), turned 45 degrees.
kit::Bytes placedState() {
  kit::ArchiveValue::Dictionary state;
  state["transform"] = kit::stringFromAffineTransform(kit::AffineTransform::rotation(M_PI / 4));
  state["center"] = kit::stringFromPoint({250, 700});
  state["bounds"] = kit::stringFromRect(kit::Rect(0, 0, 400, 300));
  state["layerBackgroundColor"] = std::string("#FAFAFA");
  return kit::KeyedArchiver::archivedDataWithRootObject(kit::ArchiveValue(std::move(state)));
}

const std::string kTitle = "Poster title";

// Three layers, "K" between the two others with a state placing it and a picture (and a text
// state, which would place it over its text); and a title.
void writeThreeLayerProject(const std::string& folder, bool withText = false) {
  hostile::writeFile(folder + "/layers.txt", hostile::layerList({"Front", "K", "Back"}));
  hostile::writeFile(folder + "/Front", hostile::layerState({1080, 1920}));
  hostile::writeFile(folder + "/Back", hostile::layerState({1080, 1920}));
  hostile::writeFile(folder + "/K", placedState());
  hostile::writeFile(folder + "/Front.png", hostile::solidPng(40, 40, 0xE02020));
  hostile::writeFile(folder + "/K.png", hostile::solidPng(40, 40, 0x30C050));
  hostile::writeFile(folder + "/Back.png", hostile::solidPng(40, 40, 0x2040E0));
  if (withText) hostile::writeFile(folder + "/KLabel.txt", hostile::textStateOf("Kept"));
  hostile::writeFile(folder + "/title.txt", kit::Bytes(kTitle.begin(), kTitle.end()));
}

// What a path holds, as a save must leave it: the very entry (its inode and mode), where a link
// leads, what a folder holds, what a file holds.
std::string entryAt(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return "<missing>";
  std::string what = "inode " + std::to_string(st.st_ino) + " mode " + std::to_string(st.st_mode) + " owner " +
                     std::to_string(st.st_uid) + " size " + std::to_string(st.st_size);
  if (S_ISLNK(st.st_mode)) what += " -> " + fs::read_symlink(path).string();
  if (S_ISDIR(st.st_mode)) {
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
      what += " holding " + it->path().filename().string();
  }
  if (S_ISREG(st.st_mode) && st.st_size < (1 << 20)) what += " " + fileBytes(path);
  return what;
}

void putPipe(const std::string& path) {
  fs::remove_all(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

void putFolder(const std::string& path) {
  fs::remove_all(path);
  hostile::writeFile(path + "/inside.txt", {'x'});
}

std::function<void(const std::string&)> linkTo(const std::string& target) {
  return [target](const std::string& path) {
    fs::remove_all(path);
    fs::create_symlink(target, path);
  };
}

std::function<void(const std::string&)> sizedTo(uint64_t size) {
  return [size](const std::string& path) { fs::resize_file(path, size); };
}

void withoutPermission(const std::string& path) { ::chmod(path.c_str(), 0); }
void readable(const std::string& path) { ::chmod(path.c_str(), 0644); }
// Another user's file that nobody may read: it cannot be hard-linked by anyone else either
// (protected hard links), nor copied; only moved.
void anotherUsers(const std::string& path) {
  if (::chown(path.c_str(), 65534, 65534) != 0) return;
  ::chmod(path.c_str(), 0);
}
void ownAgain(const std::string& path) {
  if (::chown(path.c_str(), ::geteuid(), ::getegid()) == 0) readable(path);
}

// File permissions applied on this thread, and the project's files read on it alone (the
// worker pool's threads were started before, with root's capabilities): nullopt when they
// cannot be made to apply to `path` (root, and the capabilities cannot be dropped).
struct PermissionsOnThisThread {
  qmtest::PermissionsApply permissions;
  kit::WorkerPool::OwnThreadOnly ownThread;
};
bool applyPermissions(std::optional<PermissionsOnThisThread>& p, const std::string& path) {
  p.emplace();
  const int probe = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
  if (probe >= 0) ::close(probe);
  if (probe < 0 && p->permissions.active()) return true;
  p.reset();
  return false;
}

struct AtPath {
  const char* what;
  const char* file;  // "K": the state, "K.png", "KLabel.txt", "title.txt"
  std::function<void(const std::string&)> make;
  // Makes it readable again as it was (null: it stays as it is).
  std::function<void(const std::string&)> restore = nullptr;
  bool permissions = false;  // unreadable only while file permissions apply
  bool otherOwner = false;
};

}  // namespace

// What sits at a layer's state, picture or text-state path, or at the title's, that the editor
// cannot read: the layer, or the title, is kept as it is and the user told once. Two saves of an
// edit both go through, the list keeps the layer's record in place, and the path holds the very
// entry it held; made readable again, the layer opens where it was (400x300 around (250, 700),
// turned 45 degrees), and the title as it was. As root, the cases that need file permissions
// run without the capabilities that bypass them; "another user's" needs a user to give the file
// to (root can give it; without root they are skipped).
TEST(KeptLayers, WhatCannotBeReadAtALayersOrTheTitlesPathIsKeptAsItIsThroughEverySave) {
  const uint64_t stateSize = placedState().size();
  const AtPath cases[] = {
      {"a state without permission", "K", withoutPermission, readable, true},
      {"a state that is a pipe", "K", putPipe},
      {"a state over 16 MB", "K", sizedTo(17 << 20), sizedTo(stateSize)},
      {"a state that is a link to nothing", "K", linkTo("nowhere")},
      {"a state that is a folder", "K", putFolder},
      {"a state that is a link to /dev/zero", "K", linkTo("/dev/zero")},
      {"a picture that is a folder", "K.png", putFolder},
      {"a picture that is a link to nothing", "K.png", linkTo("nowhere.png")},
      {"a picture that is a pipe", "K.png", putPipe},
      {"a picture of another user, mode 000", "K.png", anotherUsers, ownAgain, true, true},
      {"a text state that is a link to /dev/zero", "KLabel.txt", linkTo("/dev/zero")},
      {"a text state that is a pipe", "KLabel.txt", putPipe},
      {"a title without permission", "title.txt", withoutPermission, readable, true},
      {"a title of 10 GB, sparse", "title.txt", sizedTo(10ull << 30), sizedTo(kTitle.size())},
      {"a title that is a pipe", "title.txt", putPipe},
      {"a title that is a link to nothing", "title.txt", linkTo("nowhere")},
      {"a title that is a folder", "title.txt", putFolder},
      {"a title of another user, mode 000", "title.txt", anotherUsers, ownAgain, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    qmtest::EditorSession s;
    const std::string id = "0BAD0000-0000-4000-8000-00000000CA60";
    const std::string folder = s.projectFolder(id);
    writeThreeLayerProject(folder, std::string(c.file) == "KLabel.txt");
    const std::string path = folder + "/" + c.file;
    c.make(path);
    if (c.otherOwner && entryAt(path).find(" owner 65534 ") == std::string::npos) {
      std::cout << "skipped: " << c.what << ": no other user to give the file to\n";
      continue;
    }
    const std::string before = entryAt(path);
    const bool title = std::string(c.file) == "title.txt";
    const std::vector<std::string> told = {title ? "The title could not be read and is kept as it is."
                                                 : "1 layer could not be shown and is kept as it is."};
    const std::vector<std::string> shownAsRead =
        title ? std::vector<std::string>{"Front", "K", "Back"} : std::vector<std::string>{"Front", "Back"};
    std::optional<PermissionsOnThisThread> permissions;
    if (c.permissions && !applyPermissions(permissions, path)) {
      std::cout << "skipped: " << c.what << ": permissions cannot be made to apply\n";
      continue;
    }

    auto e = s.open(id);
    s.backend().advance(1);
    EXPECT_EQ(shownIDs(*e), shownAsRead);
    EXPECT_EQ(e->keptLayerCount(), title ? 0u : 1u);
    EXPECT_EQ(dialogTexts(), told);
    closeDialogs();
    drawStroke(s, *e);
    ASSERT_FALSE(e->layers().empty());
    const std::string stroke = e->layers()[0]->layerID();
    EXPECT_TRUE(e->saveCurrentDrawing());
    e->setDidUserMakeChanges(true);
    EXPECT_TRUE(e->saveCurrentDrawing()) << "and again";
    EXPECT_EQ(listedIDs(folder), (std::vector<std::string>{stroke, "Front", "K", "Back"}));
    permissions.reset();
    EXPECT_EQ(entryAt(path), before) << "the very entry, as it was";

    // Opened again: kept and told again.
    if (c.permissions && !applyPermissions(permissions, path)) {
      ADD_FAILURE() << "readable after the saves";
      continue;
    }
    auto again = s.open(id);
    s.backend().advance(1);
    std::vector<std::string> shownAgain = shownAsRead;
    shownAgain.insert(shownAgain.begin(), stroke);
    EXPECT_EQ(shownIDs(*again), shownAgain);
    EXPECT_EQ(dialogTexts(), told);
    closeDialogs();
    permissions.reset();
    if (!c.restore || entryAt(path) != before) continue;

    // Readable again, as it was before any save.
    c.restore(path);
    auto restored = s.open(id);
    s.backend().advance(1);
    EXPECT_TRUE(dialogTexts().empty());
    closeDialogs();
    EXPECT_EQ(restored->drawingTitle(), kTitle);
    EXPECT_EQ(shownIDs(*restored), (std::vector<std::string>{stroke, "Front", "K", "Back"}));
    if (restored->layers().size() != 4) continue;
    auto iv = restored->layers()[2]->imageView();
    EXPECT_EQ(iv->bounds(), kit::Rect(0, 0, 400, 300));
    EXPECT_EQ(iv->center(), kit::Point(250, 700));
    EXPECT_NEAR(iv->transform().a, std::cos(M_PI / 4), 1e-6);
    EXPECT_NEAR(iv->transform().b, std::sin(M_PI / 4), 1e-6);
  }
}

namespace {

// File operations under which one file of the project can be neither linked, copied nor moved.
class Uncarriable : public quillmark::QKProjectStore::FileOperations {
 public:
  explicit Uncarriable(std::string name) : name_(std::move(name)) {}
  kit::FileStatus linkItem(const std::string& from, const std::string& to) override {
    if (kit::lastPathComponent(from) == name_) return kit::FileStatus::failure("cannot be linked nor read");
    return FileOperations::linkItem(from, to);
  }
  kit::FileStatus moveItem(const std::string& from, const std::string& to) override {
    if (kit::lastPathComponent(from) == name_) return kit::FileStatus::failure("cannot be moved");
    return FileOperations::moveItem(from, to);
  }

 private:
  std::string name_;
};

std::set<std::string> drawingsEntries(const std::string& drawings) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(drawings)) out.insert(e.path().filename().string());
  out.erase("layerPreview");
  return out;
}

}  // namespace

// A kept layer's file that can be neither linked, copied nor moved into the new version (a
// folder nobody may write: moving a folder rewrites it) fails the save: the message names the
// layer and its file, and the project stays as it was. Once the file can be carried, the save
// goes through and keeps it.
TEST(KeptLayers, AKeptFileThatCannotBeCarriedFailsTheSaveAndTheMessageNamesItsLayer) {
  struct Case {
    const char* what;
    bool folderWithoutPermission;  // else: file operations that cannot carry a picture file
  };
  for (const Case& c :
       {Case{"a picture folder nobody may write", true}, Case{"a picture that cannot be carried", false}}) {
    SCOPED_TRACE(c.what);
    qmtest::EditorSession s;
    const std::string id = "0BAD0000-0000-4000-8000-00000000CA61";
    const std::string folder = s.projectFolder(id);
    writeThreeLayerProject(folder);
    const std::string picture = folder + "/K.png";
    std::optional<PermissionsOnThisThread> permissions;
    if (c.folderWithoutPermission) {
      putFolder(picture);
      ::chmod(picture.c_str(), 0);
      if (!applyPermissions(permissions, picture + "/inside.txt")) {
        ::chmod(picture.c_str(), 0755);
        std::cout << "skipped: " << c.what << ": permissions cannot be made to apply\n";
        continue;
      }
    } else {
      hostile::writeFile(picture, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'});
      quillmark::QKProjectStore::setDefaultFileOperations(std::make_shared<Uncarriable>("K.png"));
    }
    permissions.reset();
    const std::string entry = entryAt(picture), list = fileBytes(folder + "/layers.txt");
    if (c.folderWithoutPermission) {
      ASSERT_TRUE(applyPermissions(permissions, picture + "/inside.txt"));
    }

    auto e = s.open(id);
    s.backend().advance(1);
    EXPECT_EQ(e->keptLayerCount(), 1u);
    closeDialogs();
    drawStroke(s, *e);
    e->deleyedSaveView();
    s.backend().advance(1);
    ASSERT_EQ(kit::AlertDialog::visibleDialogs().size(), 1u);
    const auto dialog = kit::AlertDialog::visibleDialogs()[0];
    EXPECT_EQ(dialog->title(), "Save failed");
    EXPECT_NE(dialog->subtitle().find("The layer \"Extra\" (K), which could not be shown, cannot be kept."),
              std::string::npos)
        << dialog->subtitle();
    EXPECT_NE(dialog->subtitle().find("\"K.png\""), std::string::npos) << dialog->subtitle();
    closeDialogs();
    permissions.reset();
    EXPECT_EQ(fileBytes(folder + "/layers.txt"), list) << "the project as it was";
    EXPECT_EQ(entryAt(picture), entry);
    EXPECT_EQ(drawingsEntries(kit::pathByDeletingLastComponent(folder)), std::set<std::string>{id});

    // Carried once it can be.
    quillmark::QKProjectStore::setDefaultFileOperations(nullptr);
    if (c.folderWithoutPermission) ::chmod(picture.c_str(), 0755);
    const std::string carriable = entryAt(picture);
    e->setDidUserMakeChanges(true);
    ASSERT_TRUE(e->saveCurrentDrawing());
    EXPECT_EQ(entryAt(picture), carriable);
    EXPECT_EQ(listedIDs(folder).size(), 4u);
  }
}

// A save of a project with kept layers (a state over 16 MB, a state that is a pipe, a picture
// that is a folder, a text state that is a link to /dev/zero, a picture that can be neither
// linked nor copied) and a title that cannot be read (a pipe), cut off or killed at each file
// operation: the project opens as the previous version or the new one, every kept entry as it
// was, the same layers and title kept, nothing left beside it.
TEST(KeptLayers, ASaveCutOffOrKilledAtAnyStepLeavesEveryKeptEntryAsItWas) {
  const std::string id = "0BAD0000-0000-4000-8000-00000000CA62";
  const std::vector<std::string> kept = {"Big", "Piped", "Folded", "Zeroed", "Moved"};
  const std::vector<std::string> paths = {"Big", "Piped", "Folded.png", "ZeroedLabel.txt", "Moved.png", "title.txt"};
  for (int forked = 0; forked < 2; ++forked) {
    for (int k = 0;; ++k) {
      SCOPED_TRACE((forked ? "killed at step " : "failed at step ") + std::to_string(k));
      qmtest::EditorSession s;
      const std::string folder = s.projectFolder(id);
      std::vector<std::string> ids = {"Front"};
      ids.insert(ids.end(), kept.begin(), kept.end());
      ids.push_back("Back");
      hostile::writeFile(folder + "/layers.txt", hostile::layerList(ids));
      for (const auto& layer : ids) {
        hostile::writeFile(folder + "/" + layer, hostile::layerState({1080, 1920}));
        hostile::writeFile(folder + "/" + layer + ".png", hostile::solidPng(20, 20, 0x808080));
      }
      fs::resize_file(folder + "/Big", 17 << 20);
      hostile::writeFile(folder + "/Moved.png", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'});
      putPipe(folder + "/Piped");
      putFolder(folder + "/Folded.png");
      linkTo("/dev/zero")(folder + "/ZeroedLabel.txt");
      putPipe(folder + "/title.txt");
      std::map<std::string, std::string> before;
      for (const auto& p : paths) before[p] = entryAt(folder + "/" + p);

      auto e = s.open(id);
      s.backend().advance(1);
      ASSERT_EQ(e->keptLayerCount(), kept.size());
      closeDialogs();
      drawStroke(s, *e);
      const auto run = qmtest::saveCutOffAt(k, forked, [&] { return e->saveCurrentDrawing(); }, {"Moved.png"});
      ASSERT_TRUE(run.ran);
      const bool ok = run.ok, finished = run.finished;

      auto again = s.open(id);
      s.backend().advance(1);
      ASSERT_FALSE(again->projectLoadFailed());
      const size_t shown = again->layers().size();
      EXPECT_TRUE(shown == 2 || shown == 3) << shown;
      if (ok) {
        EXPECT_EQ(shown, 3u);
      }
      EXPECT_EQ(again->keptLayerCount(), kept.size());
      EXPECT_EQ(dialogTexts(), std::vector<std::string>{"5 layers could not be shown and are kept as they are. "
                                                        "The title could not be read and is kept as it is."});
      closeDialogs();
      for (const auto& p : paths) EXPECT_EQ(entryAt(folder + "/" + p), before[p]) << p;
      EXPECT_EQ(drawingsEntries(kit::pathByDeletingLastComponent(folder)), std::set<std::string>{id});
      EXPECT_FALSE(fs::exists(folder + "/.quillmark-moved-in"));
      if (finished) {
        EXPECT_TRUE(ok) << "a save not cut off goes through";
        break;
      }
    }
  }
}
