/*
 * Saves pictures and videos as new files in the photo library folder once the user has allowed it.
 * Each save passes through the permission check, does its encoding or copying on a background
 * queue, and reports back on the main queue. Files are written under a temporary name and moved in
 * only when complete, without replacing an existing one. Requests made while the dialog is up
 * share one list that has no lock, so permission should be requested on the main thread, where the
 * answers arrive.
 */
#include "kit/media/PhotoLibrary.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>

#include "kit/foundation/Bundle.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/graphics/Image.h"
#include "kit/ui/AlertController.h"
#include "kit/ui/Application.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

// Requests waiting for the user's answer; one dialog serves them all.
std::vector<std::function<void(PhotoAuthorizationStatus)>>& waiting() {
  static std::vector<std::function<void(PhotoAuthorizationStatus)>> handlers;
  return handlers;
}

// The list is taken out before any handler runs, so a handler that asks again adds to a fresh list
// instead of the one being walked. It must end up empty, because requestAuthorization shows a
// dialog only for the first entry.
void answerAll(PhotoAuthorizationStatus status) {
  auto handlers = std::move(waiting());
  waiting().clear();
  for (auto& h : handlers)
    if (h) h(status);
}

std::string errnoText(const std::string& what, int err) { return what + ": " + std::strerror(err); }

// A write may take only part of the data, so the loop goes on from where it stopped and retries
// after a signal. On failure errno is left for storeWith to report.
bool writeAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Moves `from` to `to` unless `to` exists. 0, or the errno of the failure (EEXIST: taken).
int moveWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int err = errno;
  // These two mean that the flag or the call is not supported here. Other errors, EEXIST among
  // them, go back to the caller, which reads EEXIST as a sign to try another name.
  if (err != EINVAL && err != ENOSYS) return err;
  // File systems without that rename: a hard link also refuses an existing name.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

// Writes through `fill` into a temporary file in `folder`, then moves it in under the first
// free name.
Result<std::string> storeWith(const std::string& folder, const std::string& stem, const std::string& extension,
                              const std::function<bool(int fd)>& fill) {
  // A slash in either part would make the target land outside `folder`.
  if (stem.empty() || stem.find('/') != std::string::npos || extension.find('/') != std::string::npos)
    return Result<std::string>::failure("not a file name: " + stem + "." + extension);
  auto made = FileManager::defaultManager().createDirectoryAtPathWithIntermediateDirectories(folder);
  if (!made) return Result<std::string>::failure(made.error());
  // The temporary file sits in the target folder because neither a rename nor a hard link can
  // cross file systems. The leading dot keeps it hidden while it is partial.
  std::string tmpl = pathByAppendingComponent(folder, "." + stem + ".partial-XXXXXX");
  // mkostemp replaces the X's in place, so it needs a writable, terminated copy; the real name is
  // read back from it.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  int fd = ::mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return Result<std::string>::failure(errnoText("cannot write in " + folder, errno));
  const std::string tmp(buf.data());
  // Pictures are readable like the user's other files (the temporary name starts private).
  errno = 0;
  bool ok = fill(fd) && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  // Read before close can change it. If it is still 0 although something failed, the message falls
  // back to EIO.
  int err = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok) {
    ::unlink(tmp.c_str());
    return Result<std::string>::failure(errnoText("cannot write " + tmp, err ? err : EIO));
  }
  const std::string dot = extension.empty() ? "" : "." + extension;
  // For the stem "cat" and "png" the tries are cat.png, cat_2.png, cat_3.png and so on up to
  // cat_9999.png. The move itself detects a taken name, so no other process can slip in between a
  // check and the move.
  for (int n = 1; n < 10000; ++n) {
    std::string name = stem + (n == 1 ? "" : "_" + std::to_string(n)) + dot;
    std::string target = pathByAppendingComponent(folder, name);
    int rc = moveWithoutReplacing(tmp, target);
    if (rc == 0) {
      // Saved, but maybe not yet on the disk: not a picture the user can count on.
      if (auto synced = FileManager::defaultManager().syncDirectory(folder); !synced)
        return Result<std::string>::failure(synced.error());
      return target;
    }
    // Only a taken name is worth another number; other failures end the search and remove the
    // temporary file.
    if (rc != EEXIST) {
      ::unlink(tmp.c_str());
      return Result<std::string>::failure(errnoText("cannot save " + target, rc));
    }
  }
  ::unlink(tmp.c_str());
  return Result<std::string>::failure("no free name for " + stem + " in " + folder);
}

// The completion is queued rather than called, so it runs on the main queue whichever thread the
// save ended on. An empty completion is allowed and skipped.
void finish(const PhotoLibrary::Completion& completion, std::string path, std::optional<Error> error) {
  if (completion) MainQueue::async([completion, path = std::move(path), error = std::move(error)] { completion(path, error); });
}

Error writeError(const std::string& why) { return {PhotoLibrary::kErrorDomain, PhotoLibrary::WriteFailed, why}; }

// Runs `work` once the user allowed access; otherwise reports the refusal.
void whenAuthorized(const PhotoLibrary::Completion& completion, std::function<void()> work) {
  PhotoLibrary::requestAuthorization([completion, work = std::move(work)](PhotoAuthorizationStatus status) {
    // Anything but Authorized counts as a refusal here, including NotDetermined when there was no
    // window to ask in.
    if (status == PhotoAuthorizationStatus::Authorized) {
      work();
      return;
    }
    finish(completion, "", Error{PhotoLibrary::kErrorDomain, PhotoLibrary::AccessDenied,
                                 "The application is not allowed to save to the photo library"});
  });
}

}  // namespace

PhotoAuthorizationStatus PhotoLibrary::authorizationStatus() {
  const auto& d = UserDefaults::standard();
  int64_t v = d.integerForKey(kAuthorizationKey);
  // A stored number outside the enum's range is treated as undecided, so the cast at the end only
  // sees values within it.
  if (v < 0 || v > int64_t(PhotoAuthorizationStatus::Authorized)) return PhotoAuthorizationStatus::NotDetermined;
  // A refusal an earlier version kept in the file is asked again, as after any launch.
  if (v == int64_t(PhotoAuthorizationStatus::Denied) && !d.isForThisRun(kAuthorizationKey))
    return PhotoAuthorizationStatus::NotDetermined;
  return PhotoAuthorizationStatus(v);
}

void PhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus status) {
  auto& d = UserDefaults::standard();
  // A refusal lasts for this run only, so the next launch can ask again; other answers are stored
  // lastingly.
  if (status == PhotoAuthorizationStatus::Denied) d.setIntegerForThisRun(kAuthorizationKey, int64_t(status));
  else d.setInteger(kAuthorizationKey, int64_t(status));
  d.synchronize();
}

void PhotoLibrary::requestAuthorization(std::function<void(PhotoAuthorizationStatus)> handler) {
  const auto status = authorizationStatus();
  if (status != PhotoAuthorizationStatus::NotDetermined) {
    // Even a known answer is delivered through the main queue, so the handler does not run inside
    // this call.
    if (handler) MainQueue::async([handler, status] { handler(status); });
    return;
  }
  waiting().push_back(std::move(handler));
  // The request just added is counted: the first sees size 1 and goes on to show the dialog, a
  // second sees 2 and waits for the same answer.
  if (waiting().size() > 1) return;  // the dialog is up already

  auto window = Application::shared().keyWindow();
  auto top = window ? window->topPresentedViewController() : nullptr;
  if (!top) {
    // With nothing to present on, the waiting requests are answered as undecided and nothing is
    // stored, so a later request can still ask. Leaving them in the list would keep later requests
    // from showing a dialog.
    MainQueue::async([] { answerAll(PhotoAuthorizationStatus::NotDetermined); });
    return;
  }
  const std::string name = Bundle::main().objectForInfoDictionaryKey("CFBundleDisplayName").value_or("This app");
  auto alert = AlertController::create("\u201C" + name + "\u201D Would Like to Add to Your Photos",
                                       "Saved pictures go to the folder " + Paths::photoLibrary() + ".");
  auto answer = [](PhotoAuthorizationStatus s) {
    return [s](AlertAction&) {
      // Stored before the handlers run, so one that asks again finds the decision.
      setAuthorizationStatus(s);
      answerAll(s);
    };
  };
  alert->addAction(AlertAction::create("Don't Allow", AlertActionStyle::Cancel, answer(PhotoAuthorizationStatus::Denied)));
  alert->addAction(AlertAction::create("Allow", AlertActionStyle::Default, answer(PhotoAuthorizationStatus::Authorized)));
  top->presentViewController(alert, true);
}

void PhotoLibrary::writeImage(const Ref<Image>& image, PhotoImageFormat format, Completion completion) {
  whenAuthorized(completion, [image, format, completion] {
    DispatchQueue::global().async([image, format, completion] {
      std::vector<uint8_t> bytes;
      // A null image leaves the bytes empty and so ends in the same error as a failed encoding.
      if (image) bytes = format == PhotoImageFormat::PNG ? image->pngData(PngLevel::Default) : image->jpegData(1.0);
      if (bytes.empty()) {
        finish(completion, "", Error{kErrorDomain, EncodeFailed, "The picture could not be encoded"});
        return;
      }
      auto stored = storeNewFile(Paths::photoLibrary(), newFileStem(), format == PhotoImageFormat::PNG ? "png" : "jpg", bytes);
      if (stored) finish(completion, *stored, std::nullopt);
      else finish(completion, "", writeError(stored.error()));
    });
  });
}

void PhotoLibrary::writeImageData(std::vector<uint8_t> bytes, const std::string& extension, Completion completion) {
  // The lambdas are copied as they pass through std::function; sharing the bytes keeps those
  // copies from duplicating the picture.
  auto shared = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  whenAuthorized(completion, [shared, extension, completion] {
    DispatchQueue::global().async([shared, extension, completion] {
      if (shared->empty()) {
        finish(completion, "", Error{kErrorDomain, EncodeFailed, "The picture is empty"});
        return;
      }
      auto stored = storeNewFile(Paths::photoLibrary(), newFileStem(), extension, *shared);
      if (stored) finish(completion, *stored, std::nullopt);
      else finish(completion, "", writeError(stored.error()));
    });
  });
}

void PhotoLibrary::saveVideoAtPath(const std::string& path, Completion completion) {
  whenAuthorized(completion, [path, completion] {
    DispatchQueue::global().async([path, completion] {
      auto in = ReadableFile::open(path, std::numeric_limits<uint64_t>::max());
      if (!in) {
        finish(completion, "", Error{kErrorDomain, NoSuchFile, "There is no video at " + path});
        return;
      }
      std::string ext;
      // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is taken as
      // the name.
      const std::string file = path.substr(path.rfind('/') + 1);
      // "clip.final.mov" gives "mov", while ".mov" gives no extension because its only dot comes
      // first.
      if (auto dot = file.rfind('.'); dot != std::string::npos && dot > 0) ext = file.substr(dot + 1);
      // The video is copied in pieces of 64 KB, so its length does not affect memory use.
      // Capturing `in` by reference works because storeWith calls the lambda before it returns.
      auto stored = storeWith(Paths::photoLibrary(), newFileStem(), ext, [&in](int out) {
        uint8_t buf[64 * 1024];
        for (;;) {
          auto n = in->read(buf, sizeof buf);
          // A failed read makes storeWith drop the partial copy; zero bytes mean the end of the
          // video and success.
          if (!n) return false;
          if (*n == 0) return true;
          if (!writeAll(out, buf, *n)) return false;
        }
      });
      if (stored) finish(completion, *stored, std::nullopt);
      else finish(completion, "", writeError(stored.error()));
    });
  });
}

// This does not check permission itself; the saves above do so before they call it.
Result<std::string> PhotoLibrary::storeNewFile(const std::string& folder, const std::string& stem,
                                               const std::string& extension, const std::vector<uint8_t>& bytes) {
  return storeWith(folder, stem, extension, [&bytes](int fd) { return writeAll(fd, bytes.data(), bytes.size()); });
}

// The stem is local time to the second, so two saves within one second share it and storeWith
// numbers the later one "_2".
std::string PhotoLibrary::newFileStem() {
  std::time_t t = std::time(nullptr);
  std::tm local {};
  ::localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "IMG_%Y%m%d_%H%M%S", &local);
  return buf;
}

}  // namespace kit
