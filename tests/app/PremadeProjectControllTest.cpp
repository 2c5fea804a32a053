// The premade project installer over a resource folder of the test's own: whole, independent
// copies under new identifiers, plain names only, and no half project when a copy fails.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "Quillmark/app/PremadeProjectControll.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "kit/foundation/Bundle.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/UUID.h"
#include "tests/app/GalleryTestFixture.h"

namespace {

using namespace gallerytest;
using quillmark::PremadeProjectControll;

// SetUp lays out three projects: Poster, which can be copied, Damaged, whose layers.txt does not
// decode, and Jammed, whose layers are sound but whose pipe makes the copying itself fail.
class PremadeInstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("qk-premade-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    kit::Paths::setHome((root_ / "home").string());
    quillmark::QKDrawingLayer::registerCodingClass();
    const fs::path premade = root_ / "resources" / "Logo Preview Projects";
    source_ = premade / "Poster";
    writeBytes(source_ / "layers.txt", quillmark::QKDrawingLayer::archivedDataWithLayers({}));
    writeText(source_ / "flat.png", "picture");
    writeText(source_ / "L1", "state");
    writeText(source_ / "layers" / "deep" / "L2.png", "nested");
    writeText(premade / "Damaged" / "layers.txt", "not an archive");
    writeBytes(premade / "Jammed" / "layers.txt", quillmark::QKDrawingLayer::archivedDataWithLayers({}));
    ::mkfifo((premade / "Jammed" / "pipe").c_str(), 0600);  // a copy of it fails
    // Points the process-wide bundle at the test's folder, which is why TearDown must reset it for
    // the tests that follow.
    kit::Bundle::main().setSearchPaths({(root_ / "resources").string()});
  }
  void TearDown() override {
    kit::Bundle::main().reset();
    fs::remove_all(root_);
  }
  fs::path drawings() const { return root_ / "home" / "Documents" / "drawings"; }
  std::set<std::string> entries() const {
    std::set<std::string> out;
    // The installer makes the drawings folder, not SetUp, so a missing folder counts as no entries
    // instead of making the iterator throw.
    if (fs::exists(drawings()))
      for (auto& e : fs::directory_iterator(drawings())) out.insert(e.path().filename().string());
    return out;
  }

  fs::path root_, source_;
};

TEST_F(PremadeInstallerTest, InstallsWholeIndependentCopies) {
  EXPECT_FALSE(fs::exists(drawings()));
  PremadeProjectControll installer;
  auto first = installer.copyPremadeLogoToDirectoryWithLogoName("Poster");
  auto second = PremadeProjectControll().copyPremadeLogoToDirectoryWithLogoName("Poster");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  EXPECT_NE(*first, *second);
  for (const auto& id : {*first, *second}) {
    EXPECT_TRUE(kit::UUID::fromString(id).has_value()) << id;
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(folderBytes(drawings() / id), folderBytes(source_)) << "every file, subfolders too";
  }
  EXPECT_EQ(entries(), (std::set<std::string>{*first, *second})) << "nothing else is left beside them";
  // Changing one copy and comparing the other with the source shows that the files do not share
  // storage, as hard links would.
  writeText(drawings() / *first / "flat.png", "changed");
  EXPECT_EQ(readBytes(drawings() / *second / "flat.png"), readBytes(source_ / "flat.png"));
  EXPECT_EQ(installer.drawingsFolderURL(), drawings().string());
}

TEST_F(PremadeInstallerTest, RefusesAndLeavesNothingBehind) {
  // "Poster/../Poster" leads to a real project and is refused all the same, so it is the text of
  // the name that counts, not where it leads. "Missing" is a plain name without a folder, and the
  // last two are found but fail on their contents.
  for (const char* name : {"", ".", "..", "../Poster", "Poster/../Poster", "/etc", ".hidden", "Missing", "Damaged",
                           "Jammed"}) {
    SCOPED_TRACE(name);
    auto result = PremadeProjectControll().copyPremadeLogoToDirectoryWithLogoName(name);
    EXPECT_FALSE(result);
    EXPECT_FALSE(result.error().empty());
    // The home folder is the same for every name, so anything one refusal leaves behind would fail
    // this check for the later names too.
    EXPECT_TRUE(entries().empty()) << "no project and no staging folder";
  }
}

}  // namespace
