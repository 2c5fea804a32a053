#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "kit/foundation/Bundle.h"

namespace {

namespace fs = std::filesystem;

// The application's own settings come from the resource "Info.plist": strings by key, nothing
// for what is missing, empty or not a string.
TEST(BundleInfoTest, ReadsTheStringsOfInfoPlist) {
  const fs::path dir = fs::temp_directory_path() / ("qm-info-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "Info.plist") << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>CFBundleDisplayName</key><string>Quillmark</string>
  <!-- a comment -->
  <key>FacebookAppID</key><string></string>
  <key>Count</key><integer>3</integer>
</dict></plist>)";
  auto& bundle = kit::Bundle::main();
  const auto saved = bundle.searchPaths();
  bundle.setSearchPaths({dir.string()});
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleDisplayName"), std::optional<std::string>("Quillmark"));
  EXPECT_FALSE(bundle.objectForInfoDictionaryKey("FacebookAppID")) << "empty counts as not set";
  EXPECT_FALSE(bundle.objectForInfoDictionaryKey("Count"));
  EXPECT_FALSE(bundle.objectForInfoDictionaryKey("Missing"));

  // Without the file (or with a broken one) there are no settings, and nothing breaks.
  std::ofstream(dir / "Info.plist") << "<plist><dict><key>";
  bundle.setSearchPaths({dir.string()});
  EXPECT_FALSE(bundle.objectForInfoDictionaryKey("CFBundleDisplayName"));
  bundle.setSearchPaths(saved);
  fs::remove_all(dir);
}

// The application's own file carries its display name.
TEST(BundleInfoTest, TheApplicationsInfoPlist) {
  auto& bundle = kit::Bundle::main();
  const auto saved = bundle.searchPaths();
  bundle.setSearchPaths({QM_SOURCE_DIR "/Quillmark/resources"});
  EXPECT_EQ(bundle.objectForInfoDictionaryKey("CFBundleDisplayName"), std::optional<std::string>("Quillmark"));
  bundle.setSearchPaths(saved);
}

}  // namespace
