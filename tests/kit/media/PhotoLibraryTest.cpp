/*
 * Exercises the saving of pictures and videos into the photo library folder, together with the
 * permission that guards it. A request is started, the home is settled so that pending work runs,
 * a dialog is answered where one is expected, and the recorded outcome is compared with the files
 * in the folder. The authorization status outlives single requests, so tests set it first or begin
 * from a fresh home. A restart is imitated by resetting the standard preferences, after which the
 * status has to come from what was stored.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "../services/ServicesHome.h"
#include "kit/foundation/Bundle.h"
#include "kit/graphics/GraphicsContext.h"
#include "kit/graphics/Image.h"
#include "kit/media/PhotoLibrary.h"

namespace {

namespace fs = std::filesystem;
using kit::PhotoAuthorizationStatus;
using kit::PhotoLibrary;
using qmtest::ServicesHome;

kit::Ref<kit::Image> redSquare() { return qmtest::solidPicture({16, 16}, kit::Color(1, 0, 0, 1)); }

std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Records what a completion was told. The callback keeps a pointer to this object, so the object
// must stay in place until the request has completed.
struct Outcome {
  bool called = false;
  std::string path;
  std::optional<kit::Error> error;
  PhotoLibrary::Completion completion() {
    return [this](const std::string& p, const std::optional<kit::Error>& e) {
      called = true;
      path = p;
      error = e;
    };
  }
};

TEST(PhotoLibraryTest, StoresAtomicallyUnderAFreshNameAndNeverReplaces) {
  ServicesHome home;
  const fs::path folder = home.dir / "Pictures" / "nested";
  // Neither Pictures/nested nor its parent is made by the test, so storing has to create the
  // missing folders itself.
  auto first = PhotoLibrary::storeNewFile(folder.string(), "IMG_1", "png", {'a'});
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(*first, (folder / "IMG_1.png").string());
  auto second = PhotoLibrary::storeNewFile(folder.string(), "IMG_1", "png", {'b'});
  // The same name is asked for three times. The first file keeps the plain name and numbering
  // begins at 2, giving IMG_1_2 and then IMG_1_3.
  auto third = PhotoLibrary::storeNewFile(folder.string(), "IMG_1", "png", {'c'});
  ASSERT_TRUE(second && third);
  EXPECT_EQ(*second, (folder / "IMG_1_2.png").string());
  EXPECT_EQ(*third, (folder / "IMG_1_3.png").string());
  EXPECT_EQ(readFile(folder / "IMG_1.png"), "a") << "the picture that was there is kept";
  EXPECT_EQ(readFile(folder / "IMG_1_2.png"), "b");
  // Nothing half-written is left beside them, and the pictures are readable by others.
  EXPECT_EQ(ServicesHome::entries(folder), (std::vector<std::string>{"IMG_1.png", "IMG_1_2.png", "IMG_1_3.png"}));
  EXPECT_EQ(fs::status(folder / "IMG_1.png").permissions() & fs::perms::others_read, fs::perms::others_read);

  // A folder that cannot be made fails without leaving anything.
  std::ofstream(home.dir / "blocked") << "a file, not a folder";
  auto blocked = PhotoLibrary::storeNewFile((home.dir / "blocked").string(), "IMG_1", "png", {'x'});
  EXPECT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().empty());
  // Names never leave the folder.
  EXPECT_FALSE(PhotoLibrary::storeNewFile(folder.string(), "../escape", "png", {'x'}));
  // From Pictures/nested the name "../escape" would resolve to Pictures/escape.png, so that is
  // where a stray file would show up.
  EXPECT_FALSE(fs::exists(home.dir / "Pictures" / "escape.png"));
}

// A write in each authorization state: what lands in the folder, what the caller hears, and
// what is remembered in this run and after a restart (a refusal is asked again then).
TEST(PhotoLibraryTest, WritesFollowTheAuthorizationState) {
  using S = PhotoAuthorizationStatus;
  struct Case {
    const char* name;
    S before;
    // Null means that no dialog may appear, because the state before the write already decides the
    // outcome.
    const char* answer;  // the dialog's button, when it is asked
    bool written;
    S after;
    S afterRestart;
  };
  const Case cases[] = {
      {"authorized", S::Authorized, nullptr, true, S::Authorized, S::Authorized},
      {"denied", S::Denied, nullptr, false, S::Denied, S::NotDetermined},
      {"restricted", S::Restricted, nullptr, false, S::Restricted, S::Restricted},
      {"asked, allowed", S::NotDetermined, "Allow", true, S::Authorized, S::Authorized},
      {"asked, refused", S::NotDetermined, "Don't Allow", false, S::Denied, S::NotDetermined},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new home for each case keeps the count of one stored picture from including an earlier
    // case.
    ServicesHome home;
    PhotoLibrary::setAuthorizationStatus(c.before);
    Outcome out;
    PhotoLibrary::writeImage(redSquare(), kit::PhotoImageFormat::PNG, out.completion());
    // Settling runs the pending work. Afterwards either the dialog is up and the completion is
    // still outstanding, or the completion has been called.
    home.settle();
    if (c.answer) {
      auto alert = home.alert();
      ASSERT_TRUE(alert) << "the first request asks the user";
      EXPECT_NE(alert->title().find("Would Like to Add to Your Photos"), std::string::npos);
      EXPECT_FALSE(out.called) << "nothing happens before the answer";
      ASSERT_TRUE(alert->triggerActionTitled(c.answer));
      home.settle();
    } else {
      EXPECT_FALSE(home.alert()) << "the user is asked only once";
    }
    ASSERT_TRUE(out.called);
    const fs::path pictures = kit::Paths::photoLibrary();
    if (c.written) {
      EXPECT_FALSE(out.error.has_value());
      ASSERT_EQ(ServicesHome::entries(pictures).size(), 1u);
      EXPECT_EQ(fs::path(out.path).parent_path(), pictures);
      auto decoded = kit::Image::contentsOfFile(out.path);
      ASSERT_TRUE(decoded);
      // PNG is lossless, so the pixel in the middle of the 16x16 square must come back exactly
      // red.
      EXPECT_EQ((*decoded)->colorAt(8, 8), (kit::RGBA8{255, 0, 0, 255}));
    } else {
      ASSERT_TRUE(out.error.has_value());
      EXPECT_EQ(out.error->domain, PhotoLibrary::kErrorDomain);
      EXPECT_EQ(out.error->code, PhotoLibrary::AccessDenied);
      EXPECT_TRUE(out.path.empty());
      EXPECT_TRUE(ServicesHome::entries(pictures).empty());
    }
    EXPECT_EQ(PhotoLibrary::authorizationStatus(), c.after);
    kit::UserDefaults::standard().synchronize();
    // The status is read before this step for the running program and after it for the next
    // launch. Synchronizing comes first so that a stored answer reaches the file. Denied then
    // reads as NotDetermined, while Authorized and Restricted are kept.
    kit::UserDefaults::resetStandard();
    EXPECT_EQ(PhotoLibrary::authorizationStatus(), c.afterRestart);
  }
}

// "Don't Allow" holds for the running program; the next launch asks again, also where an
// earlier version kept the refusal in the preferences file.
TEST(PhotoLibraryTest, ARefusalIsAskedAgainAtTheNextLaunch) {
  ServicesHome home;
  Outcome first;
  PhotoLibrary::writeImage(redSquare(), kit::PhotoImageFormat::PNG, first.completion());
  home.settle();
  ASSERT_TRUE(home.alert());
  ASSERT_TRUE(home.alert()->triggerActionTitled("Don't Allow"));
  home.settle();
  ASSERT_TRUE(first.error.has_value());

  Outcome again;
  PhotoLibrary::writeImage(redSquare(), kit::PhotoImageFormat::PNG, again.completion());
  home.settle();
  EXPECT_FALSE(home.alert()) << "not asked twice in one run";
  ASSERT_TRUE(again.error.has_value());
  EXPECT_EQ(again.error->code, PhotoLibrary::AccessDenied);

  // Stands for a relaunch. The refusal held for the second request above, but it must not survive
  // this reset.
  kit::UserDefaults::resetStandard();
  Outcome relaunched;
  PhotoLibrary::writeImage(redSquare(), kit::PhotoImageFormat::PNG, relaunched.completion());
  home.settle();
  ASSERT_TRUE(home.alert()) << "a new launch asks again";
  ASSERT_TRUE(home.alert()->triggerActionTitled("Allow"));
  home.settle();
  EXPECT_FALSE(relaunched.error.has_value());
  EXPECT_EQ(ServicesHome::entries(kit::Paths::photoLibrary()).size(), 1u);

  // A refusal in the file of an earlier version.
  kit::UserDefaults::standard().setInteger(PhotoLibrary::kAuthorizationKey, int64_t(PhotoAuthorizationStatus::Denied));
  kit::UserDefaults::standard().synchronize();
  kit::UserDefaults::resetStandard();
  EXPECT_EQ(PhotoLibrary::authorizationStatus(), PhotoAuthorizationStatus::NotDetermined);
}

TEST(PhotoLibraryTest, OneDialogAnswersEveryWaitingRequest) {
  ServicesHome home;
  std::vector<PhotoAuthorizationStatus> answers;
  // The three requests are made before anything settles, so they all wait for the same dialog. One
  // Allow must produce three Authorized answers and leave no further dialog.
  for (int i = 0; i < 3; ++i) PhotoLibrary::requestAuthorization([&](PhotoAuthorizationStatus s) { answers.push_back(s); });
  home.settle();
  ASSERT_TRUE(home.alert());
  ASSERT_TRUE(home.alert()->triggerActionTitled("Allow"));
  home.settle();
  EXPECT_FALSE(home.alert());
  EXPECT_EQ(answers, std::vector<PhotoAuthorizationStatus>(3, PhotoAuthorizationStatus::Authorized));
}

TEST(PhotoLibraryTest, FormatsAndVideos) {
  ServicesHome home;
  PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
  Outcome jpeg, video, missing;
  PhotoLibrary::writeImage(redSquare(), kit::PhotoImageFormat::JPEG, jpeg.completion());
  const fs::path clip = home.dir / "clip.mp4";
  // The content is no real video. The save still succeeds because the file is taken over byte for
  // byte, which the comparison below relies on.
  std::ofstream(clip, std::ios::binary) << std::string(200000, 'v');
  PhotoLibrary::saveVideoAtPath(clip.string(), video.completion());
  PhotoLibrary::saveVideoAtPath((home.dir / "nothing.mp4").string(), missing.completion());
  home.settle();
  ASSERT_TRUE(jpeg.called && video.called && missing.called);
  EXPECT_EQ(fs::path(jpeg.path).extension(), ".jpg");
  // FF D8 is the marker that opens a JPEG stream, so the content is checked as well as the
  // extension.
  EXPECT_EQ(readFile(jpeg.path).substr(0, 2), "\xFF\xD8");
  EXPECT_EQ(fs::path(video.path).extension(), ".mp4");
  EXPECT_EQ(readFile(video.path), readFile(clip));
  ASSERT_TRUE(missing.error);
  EXPECT_EQ(missing.error->code, PhotoLibrary::NoSuchFile);
}

TEST(PhotoLibraryTest, AFailedWriteIsReportedAsAFailure) {
  ServicesHome home;
  PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus::Authorized);
  // The library's place is taken by a file.
  std::ofstream(kit::Paths::photoLibrary()) << "not a folder";
  Outcome out, nothing;
  PhotoLibrary::writeImage(redSquare(), kit::PhotoImageFormat::PNG, out.completion());
  // A null picture is reported as EncodeFailed even though the folder is blocked too, so the
  // encoding failure takes precedence over the storing one.
  PhotoLibrary::writeImage(nullptr, kit::PhotoImageFormat::PNG, nothing.completion());
  home.settle();
  ASSERT_TRUE(out.called && nothing.called);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->code, PhotoLibrary::WriteFailed);
  EXPECT_TRUE(out.path.empty());
  ASSERT_TRUE(nothing.error);
  EXPECT_EQ(nothing.error->code, PhotoLibrary::EncodeFailed);
}

TEST(PhotoLibraryTest, WithoutAWindowNobodyIsAskedAndNothingIsWritten) {
  ServicesHome home;
  // Without a root view controller there is nothing to present the dialog on. This request is
  // refused, yet the status stays NotDetermined, so the missing window is not remembered as the
  // user's answer.
  home.backend->window()->setRootViewController(nullptr);
  Outcome out;
  PhotoLibrary::writeImage(redSquare(), kit::PhotoImageFormat::PNG, out.completion());
  home.settle();
  ASSERT_TRUE(out.called);
  ASSERT_TRUE(out.error);
  EXPECT_EQ(out.error->code, PhotoLibrary::AccessDenied);
  EXPECT_EQ(PhotoLibrary::authorizationStatus(), PhotoAuthorizationStatus::NotDetermined);
}

}  // namespace
