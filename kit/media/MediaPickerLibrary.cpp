/*
 * Finds picture and video files in a list of folders and decodes them into thumbnails, photos and
 * video posters. A scan walks the folders, judges files by extension and returns records sorted
 * newest first; the path in a record is what the decoding calls later open. Entries that cannot be
 * read are left out of a scan, while the decoding calls hand back a failed Result with a message.
 * The search folder list is the one variable kept here between calls, and a mutex guards it.
 */
#include "kit/media/MediaPickerLibrary.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <set>

#include "kit/foundation/Paths.h"
#include "kit/media/VideoAsset.h"
#include "kit/media/VideoImageGenerator.h"

namespace kit {
namespace {

namespace fs = std::filesystem;

std::mutex gFoldersMutex;
// Guarded by gFoldersMutex. Empty means that the default folders apply.
std::vector<std::string> gFolders;

// Entries looked at per scan, so a folder of a million files cannot keep the worker busy.
constexpr size_t kMaxEntriesVisited = 200000;

std::string lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative values other than EOF, and the bytes
  // of a UTF-8 name can be negative as plain char.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool hidden(const fs::path& p) {
  auto name = p.filename().string();
  return !name.empty() && name[0] == '.';
}

// State of one scan, carried across all its folders: the entry limit counts them together, and a
// file reached from two folders is listed once.
struct Scanner {
  bool videos = false;
  size_t visited = 0;
  std::set<std::string> seen;
  std::vector<MediaPickerAsset> found;

  // Looks at `dir` and its direct subfolders, no deeper. As links are followed, this depth limit
  // also stops a link that points back to a parent from recursing forever.
  void folder(const fs::path& dir, int depth) {
    std::error_code ec;
    fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      // Once the limit is passed, `visited` stays above it, so the outer folder and any later ones
      // also return at their next entry.
      if (ec || ++visited > kMaxEntriesVisited) return;
      const fs::path& p = it->path();
      if (hidden(p)) continue;
      std::error_code sec;
      auto status = it->status(sec);  // follows links
      if (sec) continue;
      if (fs::is_directory(status)) {
        if (depth == 0) folder(p, 1);
        continue;
      }
      if (!fs::is_regular_file(status)) continue;
      auto kind = MediaPickerLibrary::kindOfFileName(p.filename().string());
      if (!kind || (*kind == MediaPickerItem::Kind::Video && !videos)) continue;
      file(p, *kind);
    }
  }

  void file(const fs::path& p, MediaPickerItem::Kind kind) {
    std::error_code ec;
    // Links and overlapping folders can lead to the same file by different names, so the resolved
    // path is the key for duplicates. The kind still comes from the name that was found, not from
    // the link's target.
    fs::path canonical = fs::canonical(p, ec);
    if (ec) return;
    std::string path = canonical.string();
    if (!seen.insert(path).second) return;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return;
    MediaPickerAsset a;
    a.path = std::move(path);
    a.kind = kind;
    // Nanoseconds since the epoch in one integer, so files changed within the same second still
    // sort by time.
    a.modified = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    a.bytes = uint64_t(st.st_size);
    found.push_back(std::move(a));
  }
};

// A video file may be opened: it exists, is a regular file (a pipe would block the reader) and
// is not absurdly large. The picture decoder checks the same for pictures.
Result<bool> readable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Result<bool>::failure("cannot open " + path);
  if (!S_ISREG(st.st_mode)) return Result<bool>::failure(path + " is not a file");
  if (uint64_t(st.st_size) > MediaPickerLibrary::kMaxFileBytes) return Result<bool>::failure(path + " is too large");
  return true;
}

// A picture decoded no larger than `options` allow (the reduction happens while decoding, so
// the full size is never held), one pixel per point.
Result<Ref<Image>> decodeWithin(const std::string& path, const ImageDecodeOptions& options) {
  auto decoded = Image::contentsOfFile(path, 1.0, options);
  if (!decoded) return decoded;
  Ref<Image> image = *decoded;
  if (image->scale() != 1.0) image = image->withScale(1.0);
  return image;
}

// The middle square of a picture, no more than `side` pixels wide (never enlarged).
Ref<Image> squareThumbnail(const Image& image, int side) {
  const int w = image.pixelWidth(), h = image.pixelHeight();
  const int s = std::min(w, h);
  if (s <= 0) return nullptr;
  // For 400 x 300 pixels the square is 300 wide and starts at x = 50, y = 0. Integer division
  // leaves an odd spare pixel on the far side.
  auto square = image.croppedToPixelRect(Rect((w - s) / 2, (h - s) / 2, s, s));
  if (!square) return nullptr;
  const int target = std::min(side, s);
  if (target == s) return square->withScale(1.0);
  return square->resized({double(target), double(target)}, 1.0);
}

}  // namespace

std::vector<std::string> MediaPickerLibrary::searchFolders() {
  {
    std::lock_guard<std::mutex> lock(gFoldersMutex);
    // Returns a copy made under the lock, so a later setSearchFolders() cannot change a list
    // already in use.
    if (!gFolders.empty()) return gFolders;
  }
  return {Paths::photoLibrary(), Paths::desktopPictures()};
}

void MediaPickerLibrary::setSearchFolders(std::vector<std::string> folders) {
  std::lock_guard<std::mutex> lock(gFoldersMutex);
  gFolders = std::move(folders);
}

std::vector<std::string> MediaPickerLibrary::savedPhotosFolders() { return {Paths::photoLibrary()}; }

std::optional<MediaPickerItem::Kind> MediaPickerLibrary::kindOfFileName(const std::string& name) {
  auto dot = name.rfind('.');
  // A name whose only dot comes first, such as ".png", has no extension and so no kind.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = lower(name.substr(dot + 1));
  if (ext == "png" || ext == "jpg" || ext == "jpeg") return MediaPickerItem::Kind::Photo;
  if (ext == "mp4" || ext == "mov" || ext == "m4v") return MediaPickerItem::Kind::Video;
  return std::nullopt;
}

std::vector<MediaPickerAsset> MediaPickerLibrary::scan(const std::vector<std::string>& folders, bool includeVideos) {
  Scanner scanner;
  scanner.videos = includeVideos;
  for (const auto& dir : folders) {
    if (!dir.empty()) scanner.folder(dir, 0);
  }
  auto& found = scanner.found;
  auto newer = [](const MediaPickerAsset& a, const MediaPickerAsset& b) {
    // Paths are unique after the duplicate check, so breaking ties by path gives the same order on
    // each scan of unchanged files.
    return a.modified != b.modified ? a.modified > b.modified : a.path < b.path;
  };
  if (found.size() > kMaxAssets) {
    // Only the newest kMaxAssets need sorting; the rest are dropped.
    std::partial_sort(found.begin(), found.begin() + kMaxAssets, found.end(), newer);
    found.resize(kMaxAssets);
  } else {
    std::sort(found.begin(), found.end(), newer);
  }
  // `found` is a reference to a member, so without the move the whole vector would be copied.
  return std::move(found);
}

Result<MediaPickerPreview> MediaPickerLibrary::thumbnail(const MediaPickerAsset& asset, int side) {
  side = std::max(1, side);
  MediaPickerPreview preview;
  if (asset.kind == MediaPickerItem::Kind::Video) {
    // Twice the side leaves room for the crop: with side 100, a 16:9 frame fitted into 200 x 200
    // is about 112 high, enough for a square of 100.
    auto poster = video(asset.path, side * 2);
    if (!poster) return poster;
    preview.duration = poster->duration;
    preview.image = squareThumbnail(*poster->image, side);
  } else {
    // Decoded with its shorter side at the thumbnail's side; the square is then cut from it.
    auto info = Image::infoOfFile(asset.path);
    if (!info) return Result<MediaPickerPreview>::failure(info.error());
    ImageDecodeOptions options;
    const int shorter = std::min(info->width, info->height);
    if (shorter > side) {
      const double f = double(side) / shorter;
      // With side 120, a 4000 x 3000 picture gives f = 0.04 and limits of 160 x 120. Rounding up
      // and the max keep both limits from falling below the side, which would make the square too
      // small.
      options.maxPixelWidth = std::max(side, int(std::ceil(info->width * f)));
      options.maxPixelHeight = std::max(side, int(std::ceil(info->height * f)));
    }
    auto picture = decodeWithin(asset.path, options);
    if (!picture) return Result<MediaPickerPreview>::failure(picture.error());
    preview.image = squareThumbnail(**picture, side);
  }
  if (!preview.image) return Result<MediaPickerPreview>::failure("empty picture: " + asset.path);
  return preview;
}

Result<Ref<Image>> MediaPickerLibrary::photo(const std::string& path, int64_t maxPixels) {
  ImageDecodeOptions options;
  options.maxPixels = std::max<int64_t>(0, maxPixels);
  return decodeWithin(path, options);
}

Result<MediaPickerPreview> MediaPickerLibrary::video(const std::string& path, int maxSide) {
  using R = Result<MediaPickerPreview>;
  if (auto ok = readable(path); !ok) return R::failure(ok.error());
  auto asset = VideoAsset::assetWithURL(path);
  if (!asset->isPlayable()) return R::failure(asset->error());
  auto generator = VideoImageGenerator::assetImageGeneratorWithAsset(asset);
  generator->setMaximumSize({double(std::max(1, maxSide)), double(std::max(1, maxSide))});
  MediaPickerPreview preview;
  const double duration = asset->duration().seconds();
  // An unknown or endless length becomes 0, which also makes the poster time below valid: 30 s
  // takes the picture at 1 s, 1.5 s at 0.5 s, and 0 at the start.
  preview.duration = std::isfinite(duration) && duration > 0 ? duration : 0;
  // A picture a little way in: many videos open on black.
  auto picture = generator->copyImageAtTime(MediaTime::withSeconds(std::min(1.0, preview.duration / 3)));
  if (!picture) return R::failure(picture.error());
  preview.image = *picture;
  return preview;
}

}  // namespace kit
