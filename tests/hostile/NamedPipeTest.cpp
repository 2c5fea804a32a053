// Named pipes (and links to them) where the program reads a file: opening one waited for a writer
// for good, at start or when a project opened. Each start and open here runs in a child process
// with a deadline, so a regression fails the test instead of holding the test binary.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "HostileFiles.h"
#include "ProgramRun.h"
#include "TempDir.h"
#include "editor/SetupTestFixture.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/OwnedFolder.h"
#include "kit/graphics/Image.h"

namespace fs = std::filesystem;

namespace {

const std::string kProject = "0BAD0000-0000-4000-8000-0000000000F1";

// A project of one picture layer with a title.
void writeProject(const std::string& folder) {
  hostile::writeFile(folder + "/layers.txt", hostile::layerList({"L"}));
  hostile::writeFile(folder + "/L.png", hostile::solidPng(20, 10, 0x2060E0));
  hostile::writeFile(folder + "/title.txt", {'T', 'i', 't', 'l', 'e'});
}

// Puts a named pipe at `path` (the file there removed first), or a link to one beside the home.
void pipeAt(const std::string& path, bool link) {
  fs::create_directories(fs::path(path).parent_path());
  fs::remove_all(path);
  if (!link) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
    return;
  }
  const std::string pipe = path + ".pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0) << pipe;
  fs::create_symlink(pipe, path);
}

// Whether `work` ends by itself within the deadline in a child process (killed otherwise).
bool endsInAChild(const std::function<void()>& work, double deadline = 120) {
  pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  return qmtest::endsWithin(child, deadline, status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct PipeCase {
  const char* path;  // below the home; <id> is the project
  bool link;
  bool opened;  // also opened in the editor (the path is one of the project's)
};

std::string below(const std::string& home, std::string path) {
  if (auto at = path.find("<id>"); at != std::string::npos) path.replace(at, 4, kProject);
  return home + "/" + path;
}

const PipeCase kPipeCases[] = {
    {"Library/Preferences/quillmark.plist", false, false},
    {"Library/Preferences/quillmark.plist", true, false},
    {"Documents/drawings/<id>_bak/layers.txt", false, true},
    {"Documents/drawings/<id>_tmp/.quillmark-owned", false, true},
    {"tmp/quillmark/.owned-files", false, false},
    {"Documents/drawings/<id>/title.txt", false, true},
    {"Documents/drawings/<id>/title.txt", true, true},
    {"Documents/drawings/<id>/L.png", false, true},
};

}  // namespace

TEST(NamedPipe, TheProgramStartsWhereAFileItReadsIsAPipe) {
  for (const auto& c : kPipeCases) {
    const std::string home = qmtest::makeTempDir("qm-pipe-home");
    writeProject(below(home, "Documents/drawings/<id>"));
    // The program's own temporary folder, so that its list of owned files is the one read.
    ASSERT_TRUE(kit::OwnedFolder::make(home + "/tmp/quillmark").ok());
    pipeAt(below(home, c.path), c.link);
    const std::string out = qmtest::makeTempDir("qm-pipe-out");
    auto run = qmtest::runProgram(home, out + "/shot.png", 0.5);
    EXPECT_TRUE(run.ended && run.status == 0) << c.path << (c.link ? " (link)" : "") << ": " << run.errors;
    EXPECT_TRUE(fs::exists(out + "/shot.png")) << c.path;
    fs::remove_all(out);
    fs::remove_all(home);
  }
}

TEST(NamedPipe, AProjectOpensWhereAFileOfItIsAPipe) {
  for (const auto& c : kPipeCases) {
    if (!c.opened) continue;
    const bool ended = endsInAChild([&] {
      qmtest::EditorSession s;
      writeProject(s.projectFolder(kProject));
      pipeAt(below(s.home().string(), c.path), c.link);
      auto e = s.open(kProject);
      s.backend().advance(2.5);
      // A picture that is a pipe gives no picture: its layer is kept, not shown.
      if (e->layers().size() + e->keptLayerCount() != 1) _exit(3);
    });
    EXPECT_TRUE(ended) << c.path << (c.link ? " (link)" : "");
  }
}

// The one reader of outside files takes regular files only, and links to them.
TEST(NamedPipe, OnlyRegularFilesAreRead) {
  const std::string dir = qmtest::makeTempDir("qm-pipe-read");
  hostile::writeFile(dir + "/file", {'x', 'y'});
  fs::create_symlink(dir + "/file", dir + "/link");
  ASSERT_EQ(::mkfifo((dir + "/pipe").c_str(), 0644), 0);
  fs::create_symlink(dir + "/pipe", dir + "/pipe-link");
  fs::create_directories(dir + "/folder");
  auto& fm = kit::FileManager::defaultManager();
  EXPECT_TRUE(endsInAChild([&] {
    const bool right = fm.contentsAtPath(dir + "/file").ok() && fm.contentsAtPath(dir + "/link").ok() &&
                       !fm.contentsAtPath(dir + "/pipe").ok() && !fm.contentsAtPath(dir + "/pipe-link").ok() &&
                       !fm.contentsAtPath(dir + "/folder").ok() && !fm.contentsAtPath("/dev/zero").ok() &&
                       !fm.contentsAtPath(dir + "/file", 1).ok() && !kit::Image::infoOfFile(dir + "/pipe").ok() &&
                       !kit::Image::contentsOfFile(dir + "/pipe-link").ok();
    _exit(right ? 0 : 4);
  }, 60));
  fs::remove_all(dir);
}
