/*
 * Finds FFmpeg functions at run time: a library is opened on the first request for it, its handle
 * is kept, and each request then looks up one symbol by name. A failure at either step ends in
 * missing, which logs and aborts, so callers never get null.
 */
#include "kit/media/AvLibraries.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "kit/foundation/Log.h"

namespace kit::av {
namespace {

// The major version comes from the headers compiled against, so a library with another ABI is not
// opened.
std::string fileOf(Library library) {
  switch (library) {
    case Library::Format: return "libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR);
    case Library::Codec: return "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
    case Library::Util: return "libavutil.so." + std::to_string(LIBAVUTIL_VERSION_MAJOR);
    case Library::Scale: return "libswscale.so." + std::to_string(LIBSWSCALE_VERSION_MAJOR);
    case Library::Resample: return "libswresample.so." + std::to_string(LIBSWRESAMPLE_VERSION_MAJOR);
  }
  return {};
}

// Must match the number of Library values, which index both arrays in function.
constexpr int kLibraries = 5;

[[noreturn]] void missing(const std::string& what) {
  const std::string message = "FFmpeg could not be loaded: " + what;
  kit::log(message);
  std::fprintf(stderr, "quillmark: %s\n", message.c_str());
  std::abort();
}

}  // namespace

void* function(Library library, const char* name) {
  static std::once_flag once[kLibraries];
  static void* handles[kLibraries] = {};
  const int i = int(library);
  // Global: the capture devices' library, loaded later, finds these as it would when linked.
  std::call_once(once[i], [&] { handles[i] = ::dlopen(fileOf(library).c_str(), RTLD_LAZY | RTLD_GLOBAL); });
  if (!handles[i]) missing(fileOf(library));
  void* found = ::dlsym(handles[i], name);
  if (!found) missing(fileOf(library) + ": " + name);
  return found;
}

}  // namespace kit::av
