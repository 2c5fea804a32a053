// Project folder storage: the folder format, save and load of the layer stack and stickers,
// the flattened image, colour strings and the crop helpers.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/QKEditorRanges.h"
#include "Quillmark/canvas/UUIDString.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/editor/QKLayerPictureBudget.h"
#include "Quillmark/editor/QKLayerPictureLoad.h"
#include "Quillmark/editor/QKProjectStore.h"
#include "Quillmark/editor/QKStateFiles.h"
#include "kit/foundation/FileManager.h"
#include "kit/foundation/KeyedArchiver.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/OwnedFiles.h"
#include "kit/foundation/Paths.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/UTF8.h"
#include "kit/foundation/UserDefaults.h"
#include "kit/foundation/WorkerPool.h"
#include "kit/graphics/AttributedString.h"
#include "kit/graphics/ColorCoding.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/Image.h"
#include "kit/graphics/PngEncoder.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Renderer.h"
#include "kit/ui/Screen.h"
#include "kit/ui/ScrollView.h"
#include "kit/ui/Window.h"

namespace quillmark {
namespace {

constexpr double kParked = QKDrawingViewController::kParkedCoordinate;

// ---- archived font and shadow of the text state --------------------------------------------

class ArchivedFont : public kit::Coding {
 public:
  static constexpr const char* kClassName = "UIFont";
  explicit ArchivedFont(kit::Ref<kit::Font> font) : font_(std::move(font)) {}
  const kit::Ref<kit::Font>& font() const { return font_; }
  std::string archiveClassName() const override { return kClassName; }
  void encodeWithCoder(kit::KeyedArchiver& coder) const override {
    coder.encodeString(font_->fontName(), "UIFontName");
    coder.encodeDouble(font_->pointSize(), "UIFontPointSize");
  }

 private:
  kit::Ref<kit::Font> font_;
};

class ArchivedShadow : public kit::Coding {
 public:
  static constexpr const char* kClassName = "NSShadow";
  explicit ArchivedShadow(kit::Ref<kit::Shadow> shadow) : shadow_(std::move(shadow)) {}
  const kit::Ref<kit::Shadow>& shadow() const { return shadow_; }
  std::string archiveClassName() const override { return kClassName; }
  void encodeWithCoder(kit::KeyedArchiver& coder) const override {
    coder.encodeDouble(shadow_->shadowOffset.width, "NSShadowHoriz");
    coder.encodeDouble(shadow_->shadowOffset.height, "NSShadowVert");
    coder.encodeDouble(shadow_->shadowBlurRadius, "NSShadowBlurRadius");
    if (shadow_->shadowColor) {
      coder.encodeObject(kit::ArchiveValue(std::make_shared<kit::ColorCoding>(*shadow_->shadowColor)), "NSShadowColor");
    }
  }

 private:
  kit::Ref<kit::Shadow> shadow_;
};

double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

void registerTextStateClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    kit::ColorCoding::registerClass();
    kit::KeyedUnarchiver::registerClass(ArchivedFont::kClassName, [](kit::KeyedUnarchiver& c) -> kit::Ref<kit::Coding> {
      std::string name = c.decodeStringForKey("UIFontName");
      double size = finiteOr(c.decodeDoubleForKey("UIFontPointSize"), 0);
      if (name.empty() || size <= 0) return nullptr;
      auto font = kit::Font::named(name, QKEditorRanges::fontSize(size));
      return font ? std::make_shared<ArchivedFont>(font) : nullptr;
    });
    kit::KeyedUnarchiver::registerClass(ArchivedShadow::kClassName, [](kit::KeyedUnarchiver& c) -> kit::Ref<kit::Coding> {
      auto shadow = kit::Shadow::make();
      shadow->shadowOffset = {QKEditorRanges::shadowOffset(c.decodeDoubleForKey("NSShadowHoriz")),
                              QKEditorRanges::shadowOffset(c.decodeDoubleForKey("NSShadowVert"))};
      shadow->shadowBlurRadius = QKEditorRanges::shadowRadius(c.decodeDoubleForKey("NSShadowBlurRadius"));
      shadow->shadowColor = c.containsValueForKey("NSShadowColor")
                                ? kit::ColorCoding::colorFromValue(c.decodeObjectForKey("NSShadowColor"))
                                : std::nullopt;
      return std::make_shared<ArchivedShadow>(shadow);
    });
  });
}

// ---- the save in progress ------------------------------------------------------------------

// PNG encodes run on the worker pool (the pixels are immutable) while the main thread goes on;
// the files are still written in order, each waiting for its own encode. The workers take the
// pictures in the order they are asked for, one thread a picture while others wait, so that the
// first files are ready first and their writing goes on beside the encodes that follow; a
// picture not started when its file is due is encoded there and then, and a thread waiting for
// a picture encodes the next one meanwhile. A picture alone is encoded on every CPU. The files
// do not depend on which.
class PngBatch {
 public:
  ~PngBatch() {
    // Encodes begun end before the batch goes; the pool's tasks not yet run find it stopped.
    std::unique_lock<std::mutex> lock(s_->mutex);
    s_->stopping = true;
    s_->done.wait(lock, [this] { return s_->onWorkers == 0; });
  }

  void add(const kit::Ref<kit::Image>& image) {
    if (!image) return;
    {
      std::lock_guard<std::mutex> lock(s_->mutex);
      auto [it, added] = s_->byImage.try_emplace(image.get(), nullptr);
      if (!added) {
        ++it->second->wanted;
        return;
      }
      s_->jobs.push_back(std::make_unique<Job>());
      s_->jobs.back()->image = image;
      it->second = s_->jobs.back().get();
    }
    // Without a worker, each picture is encoded when its file is due.
    kit::WorkerPool::shared().post([s = s_] { s->work(); });
  }

  // The picture's PNG, encoded here when it is not one of the batch's.
  std::shared_ptr<const kit::Bytes> get(const kit::Ref<kit::Image>& image) {
    std::unique_lock<std::mutex> lock(s_->mutex);
    auto it = image ? s_->byImage.find(image.get()) : s_->byImage.end();
    if (it == s_->byImage.end()) {
      lock.unlock();
      return std::make_shared<const kit::Bytes>(image ? image->pngData(kit::PngLevel::Fast) : kit::Bytes());
    }
    Job& job = *it->second;
    if (!job.started) {
      // Due now and not begun: encoded here rather than waited for.
      job.started = true;
      const bool alone = s_->busy == 0;
      ++s_->busy;
      lock.unlock();
      s_->encode(job, alone ? 0 : 1);
      lock.lock();
      --s_->busy;
    }
    // While its picture is encoded elsewhere, this thread encodes one that is due later.
    while (!job.done) {
      if (Job* later = s_->nextNotStarted()) {
        later->started = true;
        ++s_->busy;
        lock.unlock();
        s_->encode(*later, 1);
        lock.lock();
        --s_->busy;
      } else {
        s_->done.wait(lock);
      }
    }
    auto bytes = job.bytes;
    // Each file takes its bytes once: the last one lets them go (one more asks anew).
    if (--job.wanted <= 0) job.bytes.reset();
    lock.unlock();
    if (!bytes) bytes = std::make_shared<const kit::Bytes>(image->pngData(kit::PngLevel::Fast));
    return bytes;
  }

 private:
  struct Job {
    kit::Ref<kit::Image> image;
    std::shared_ptr<const kit::Bytes> bytes;
    int wanted = 1;
    bool started = false, done = false;
  };

  // Shared with the pool's tasks, which may run after the batch is gone.
  struct State {
    // One task per picture added: the next picture not begun.
    void work() {
      std::unique_lock<std::mutex> lock(mutex);
      // Pictures no file asked for by the end are not encoded.
      Job* job = stopping ? nullptr : nextNotStarted();
      if (!job) return;
      job->started = true;
      // Alone (the last picture, nothing else encoding), it has every CPU; among others, one each.
      const bool alone = next + 1 == jobs.size() && busy == 0;
      ++busy;
      ++onWorkers;
      lock.unlock();
      encode(*job, alone ? 0 : 1);
      lock.lock();
      --busy;
      --onWorkers;
      done.notify_all();
    }

    // The first picture asked for that nobody has begun (the lock held).
    Job* nextNotStarted() {
      while (next < jobs.size() && jobs[next]->started) ++next;
      return next < jobs.size() ? jobs[next].get() : nullptr;
    }

    void encode(Job& job, int threads) {
      std::shared_ptr<const kit::Bytes> bytes;
      try {
        bytes = std::make_shared<const kit::Bytes>(kit::encodePNG(job.image->pixels(), kit::PngLevel::Fast, threads));
      } catch (const std::bad_alloc&) {
        bytes = std::make_shared<const kit::Bytes>();
      }
      {
        std::lock_guard<std::mutex> lock(mutex);
        job.bytes = std::move(bytes);
        job.done = true;
      }
      done.notify_all();
    }

    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::unique_ptr<Job>> jobs;  // in the order asked for
    std::map<const kit::Image*, Job*> byImage;
    size_t next = 0;
    int busy = 0, onWorkers = 0;
    bool stopping = false;
  };
  std::shared_ptr<State> s_ = std::make_shared<State>();
};

// The save that is running (saves run on the main thread, one at a time): its staging folder,
// the encodes started for it and the flattened image rendered for it.
struct SaveContext {
  QKProjectStore::Save* save = nullptr;
  PngBatch* pngs = nullptr;
  kit::Ref<kit::Image> flat;
  // Layer pictures taken over from the current version, by layer identifier: the file there.
  std::map<std::string, std::string> unchanged;
};
SaveContext* gActiveSave = nullptr;

struct ActiveSaveScope {
  explicit ActiveSaveScope(SaveContext* c) : previous(gActiveSave) { gActiveSave = c; }
  ~ActiveSaveScope() { gActiveSave = previous; }
  SaveContext* previous;
};

// Writes a file of the folder being saved through the save (so it is checked before the swap),
// any other file straight to disk.
bool writeProjectFile(const std::string& path, const kit::Bytes& bytes) {
  if (gActiveSave && gActiveSave->save && gActiveSave->save->contains(path)) {
    return gActiveSave->save->writeFileAtPath(path, bytes);
  }
  return kit::FileManager::defaultManager().writeAtomically(path, bytes).ok();
}

std::shared_ptr<const kit::Bytes> pngFor(const kit::Ref<kit::Image>& image) {
  if (gActiveSave && gActiveSave->pngs) return gActiveSave->pngs->get(image);
  return std::make_shared<const kit::Bytes>(image->pngData(kit::PngLevel::Fast));
}

std::string formatDouble(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", v);
  return buf;
}

// "Numbers are read back as 32-bit floating-point values"; strings are parsed as numbers.
double numberValue(const kit::ArchiveValue::Dictionary& d, const char* key) {
  auto it = d.find(key);
  if (it == d.end()) return 0;
  double v = 0;
  if (it->second.isNumber()) {
    v = it->second.doubleValue();
  } else if (it->second.kind() == kit::ArchiveValue::Kind::String) {
    v = std::strtod(it->second.string().c_str(), nullptr);
  }
  // Beyond a float's range the conversion is undefined: such values read as 0 like NaN.
  return std::isfinite(v) && std::fabs(v) <= std::numeric_limits<float>::max() ? double(float(v)) : 0;
}

const std::string* stringValue(const kit::ArchiveValue::Dictionary& d, const char* key) {
  auto it = d.find(key);
  if (it == d.end() || it->second.kind() != kit::ArchiveValue::Kind::String) return nullptr;
  return &it->second.string();
}

// A name for the console: bytes that are not text shown as \\xNN.
std::string printableName(const std::string& name) {
  std::string out;
  for (unsigned char c : name.substr(0, 200)) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out.push_back(char(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

// Whether `cover`, a layer's view with its picture, hides every one of `behind` (views behind it
// in the layer container): it paints its whole frame opaquely, square, untilted and at full
// alpha, and each of them that shows lies within that frame (within the container when that
// clips) and casts no shadow beyond it.
bool hidesViewsBehind(const kit::ImageView& cover, const std::vector<kit::Ref<kit::View>>& behind,
                      const kit::View& container) {
  const kit::AffineTransform t = cover.transform();
  if (cover.isHidden() || cover.alpha() < 1 || cover.layer().mask() || cover.layer().cornerRadius() > 0 ||
      t.b != 0 || t.c != 0 || !cover.drawsOpaquelyOverBounds())
    return false;
  const kit::Rect covered = cover.frame();
  for (const auto& v : behind) {
    if (v->isHidden()) continue;
    if (v->layer().shadowOpacity() > 0) return false;
    kit::Rect f = v->frame();
    if (container.clipsToBounds()) f = f.intersection(container.bounds());
    if (f.isNull() || f.isEmpty()) continue;
    if (!covered.contains(f)) return false;
  }
  return true;
}

bool gDefersHiddenLayerPictures = false;

// The files of the folder a layer reads when the project opens (empty: none).
struct LayerFiles {
  std::string state, picture, textState, movie;
};

// Layers keep their identifiers, in list order, while their files' names are their own; a
// layer whose names would be those of the project's files or of a layer before it (a name
// equal but for case or extension) gets a new identifier, so that no save ever writes two
// things to one file. It still reads those of its old files that no one else's names are.
std::vector<LayerFiles> assignLayerFiles(const std::vector<kit::Ref<QKDrawingLayer>>& layers) {
  QKProjectStore::FolderNames names;
  std::vector<std::string> oldIDs(layers.size());
  for (size_t i = 0; i < layers.size(); ++i) {
    const std::string id = layers[i]->layerID();
    if (names.takeLayer(id)) continue;
    oldIDs[i] = id;
    std::string renamed = UUIDString();
    while (!names.takeLayer(renamed)) renamed = UUIDString();
    layers[i]->setLayerID(renamed);
    kit::log("Layer renamed, its identifier names the files of another: \"" + id + "\" is now \"" + renamed + "\"");
  }
  std::vector<LayerFiles> files(layers.size());
  for (size_t i = 0; i < layers.size(); ++i) {
    const bool renamed = !oldIDs[i].empty();
    const std::string id = renamed ? oldIDs[i] : layers[i]->layerID();
    auto own = [&](const std::string& name) { return renamed && names.holds(name) ? std::string() : name; };
    files[i] = LayerFiles{own(id), own(id + ".png"), own(id + "Label.txt"), own(id + "Video.mov")};
  }
  return files;
}

std::string stripFileScheme(const std::string& url) {
  const std::string scheme = "file://";
  return url.compare(0, scheme.size(), scheme) == 0 ? url.substr(scheme.size()) : url;
}

// A symbolic link that leads nowhere: something is there that no reader can open.
bool isLinkToNothing(const std::string& path) {
  auto& fm = kit::FileManager::defaultManager();
  return !path.empty() && fm.linkAttributesOfItemAtPath(path) && !fm.fileExistsAtPath(path);
}

bool isInside(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

}  // namespace

// ---- paths -------------------------------------------------------------------------------

std::string QKDrawingViewController::drawingsDirectory() const {
  return kit::pathByAppendingComponent(kit::Paths::documents(), "drawings");
}

std::string QKDrawingViewController::photoDirectory() const {
  if (!QKProjectStore::isProjectIdentifier(drawingID_)) return {};
  return kit::pathByAppendingComponent(drawingsDirectory(), drawingID_);
}

// ---- opening -----------------------------------------------------------------------------

void QKDrawingViewController::initializeDrawing() {
  if (!drawingID_.empty()) {
    loadDrawingFromID();
    return;
  }
  initializeNewDrawing();
  std::weak_ptr<QKDrawingViewController> weak = editorSelf();
  kit::MainQueue::after(0.2, [weak] {
    auto self = weak.lock();
    if (!self) return;
    auto iv = self->activeImageView();
    auto container = self->layerContainerView();
    if (!iv || !container) return;
    iv->setFrame(container->frame());
    iv->setCenter(container->center());
  });
}

void QKDrawingViewController::initializeNewDrawing() {
  drawingID_ = UUIDString();
  isNewDrawing_ = true;
  addNewLayer();
  // The empty first layer is the editor's, not an edit.
  didUserMakeChanges_ = false;
  hideResizeBorder();
}

bool QKDrawingViewController::loadDrawingFromID() {
  if (!QKProjectStore::isProjectIdentifier(drawingID_)) {
    kit::log("Project identifier is not a plain name, not opened: \"" + drawingID_ + "\"");
    projectLoadFailed_ = true;
    return false;
  }
  // An interrupted save may have left its folders beside the project: settle them first.
  QKProjectStore(drawingsDirectory()).reconcileProject(drawingID_);
  const std::string folder = photoDirectory();
  if (!loadDrawingLayers(folder)) return false;
  loadDrawingTitle(folder);
  return true;
}

bool QKDrawingViewController::loadDrawingLayers(const std::string& folderPath) {
  auto& fm = kit::FileManager::defaultManager();
  const std::string archivePath = kit::pathByAppendingComponent(folderPath, QKProjectStore::kLayersFileName);
  std::vector<kit::Ref<QKDrawingLayer>> listed;
  if (fm.fileExistsAtPath(archivePath)) {
    // An archive that is there but unreadable is not an empty project: loading it as one would
    // let the next save overwrite the user's work.
    auto list = readLayerList(archivePath);
    if (!list) {
      kit::log("This project could not be opened: " + archivePath);
      projectLoadFailed_ = true;
      return false;
    }
    listed = std::move(*list);
  }
  keptLayers_.clear();
  openedPositions_.clear();
  keptLayersTold_ = false;
  // A record whose identifier cannot name the editor's files is kept as it is, with those of
  // its files that can be named safely.
  std::vector<kit::Ref<QKDrawingLayer>> loaded;
  std::vector<size_t> positions;
  std::set<std::string> names;
  QKProjectStore::FolderNames held;
  for (const auto& layer : listed) {
    names.insert(layer->layerID());
    if (QKProjectStore::isPlainIdentifier(layer->layerID())) held.takeLayer(layer->layerID());
  }
  for (size_t i = 0; i < listed.size(); ++i) {
    const std::string id = listed[i]->layerID();
    if (QKProjectStore::isPlainIdentifier(id)) {
      loaded.push_back(listed[i]);
      positions.push_back(i);
      continue;
    }
    // The list holds text: bytes that are not UTF-8 are saved as U+FFFD, and the files
    // follow the name the record will have.
    std::string saved = kit::sanitizedUTF8(id);
    // Never another record's name, nor one that names its files: two such would be one layer.
    if (saved != id && (!names.insert(saved).second ||
                        (QKProjectStore::isPlainIdentifier(saved) && !held.takeLayer(saved)))) {
      saved = UUIDString();
      while (!held.takeLayer(saved)) saved = UUIDString();
    }
    KeptLayer kept{listed[i], i, {}};
    const std::vector<std::string> from = QKProjectStore::layerFileNames(id), to = QKProjectStore::layerFileNames(saved);
    for (size_t k = 0; k < from.size(); ++k) {
      if (QKProjectStore::isKeepableFileName(from[k]) && QKProjectStore::isKeepableFileName(to[k]) &&
          fm.fileExistsAtPath(kit::pathByAppendingComponent(folderPath, from[k])))
        kept.files.emplace_back(from[k], to[k]);
    }
    if (saved != id) listed[i]->setLayerID(saved);
    kit::log("Layer kept as it is, its identifier is not a plain name: \"" + printableName(id) + "\"");
    keptLayers_.push_back(std::move(kept));
  }
  listed.clear();
  const std::vector<LayerFiles> files = assignLayerFiles(loaded);
  registerTextStateClasses();
  savedPictures_.clear();

  if (layerContainerView_) {
    auto subviews = layerContainerView_->subviews();
    for (auto& v : subviews) v->removeFromSuperview();
  }
  hideResizeBorder();

  // The state files within the project's read budget, then the pictures, each side by side.
  const int threads = std::min(kit::hardwareThreads(), 8);
  std::vector<std::string> stateNames;
  stateNames.reserve(2 * files.size());
  for (const auto& f : files) {
    stateNames.push_back(f.state);
    stateNames.push_back(f.textState);
  }
  const std::vector<QKStateFiles::State> states = QKStateFiles::read(folderPath, stateNames, threads);
  std::vector<std::string> picturePaths(files.size());
  for (size_t n = 0; n < files.size(); ++n) {
    if (!files[n].picture.empty()) picturePaths[n] = kit::pathByAppendingComponent(folderPath, files[n].picture);
  }
  finishLoadingLayerPictures();
  auto load = std::make_shared<QKLayerPictureLoad>(picturePaths, canvasSizeForPictures());
  // Deferred, the front pictures are begun now, in list order, while the editor builds its
  // screen; the canvas takes those it shows, and the rest go on in the background once those
  // are in (putInShownLayerPictures).
  const bool defer = gDefersHiddenLayerPictures && loaded.size() > 1;
  if (defer) load->startEarly();
  else load->run();
  pictureLoad_ = load;
  pendingPictures_.clear();

  // A layer whose picture or text cannot be read, or whose state could not be opened or was
  // not read, is not shown: it is kept as it is, under the identifier it now has (a state read
  // that is no archive places the layer over the full canvas). Deferred, a picture that cannot
  // be read (its header included, read off the main thread) is found out when it is put in.
  std::vector<bool> shown(files.size(), true);
  std::vector<KeptLayer> asKept(files.size());
  for (size_t n = 0; n < files.size(); ++n) {
    const std::string id = loaded[n]->layerID();
    asKept[n] = KeptLayer{loaded[n], positions[n], {}};
    const std::vector<std::string> targets = QKProjectStore::layerFileNames(id);
    const std::string sources[] = {files[n].state, files[n].picture, files[n].textState, files[n].movie};
    for (size_t k = 0; k < targets.size() && k < std::size(sources); ++k) {
      if (!sources[k].empty()) asKept[n].files.emplace_back(sources[k], targets[k]);
    }
    const QKStateFiles::State& state = states[2 * n];
    const QKStateFiles::State& text = states[2 * n + 1];
    const bool textUnread = text.present() && !text.dictionary();
    const bool stateUnread =
        state.outcome == QKStateFiles::Outcome::OverBudget || state.outcome == QKStateFiles::Outcome::Unopened;
    const bool unreadablePicture = (!defer && load->unreadable(n)) || isLinkToNothing(picturePaths[n]);
    if (!unreadablePicture && !stateUnread && !textUnread) continue;
    shown[n] = false;
    kit::log("Layer kept as it is, it could not be read: \"" + printableName(id) + "\"");
    keptLayers_.push_back(asKept[n]);
  }
  std::sort(keptLayers_.begin(), keptLayers_.end(),
            [](const KeptLayer& a, const KeptLayer& b) { return a.position < b.position; });
  layers_.clear();
  for (size_t n = 0; n < loaded.size(); ++n) {
    if (!shown[n]) continue;
    // Names are held as a save will write them (bytes that are not UTF-8 as U+FFFD), so
    // what the editor shows is what reopens; numbers as the editor could have set them.
    const auto& layer = loaded[n];
    layer->setLayerName(kit::sanitizedUTF8(layer->layerName()));
    layer->setTransparency(std::clamp(layer->transparency(), 0, 100));
    layer->setLayerAnimationName(kit::sanitizedUTF8(layer->layerAnimationName()));
    layers_.push_back(layer);
    openedPositions_.emplace_back(layer, positions[n]);
  }

  for (size_t n = loaded.size(); n-- > 0;) {
    if (!shown[n]) continue;
    const auto& layer = loaded[n];
    const std::string statePath =
        files[n].state.empty() ? std::string() : kit::pathByAppendingComponent(folderPath, files[n].state);
    setupImageViewForLayerWithState(layer, states[2 * n], statePath);
    setupLayerVisibility(layer);
    auto iv = layer->imageView();
    if (!iv) continue;
    const std::string id = layer->layerID();
    // A picture read under another name than the layer's is written anew by the next save.
    pendingPictures_.push_back({layer, n, id, picturePaths[n], files[n].picture == id + ".png", asKept[n]});
    if (modeName_ == "Template") iv->setBounds(kit::Rect{});

    if (states[2 * n + 1].dictionary()) restoreTextSticker(layer, *states[2 * n + 1].root);
  }
  if (defer) {
    std::weak_ptr<QKDrawingViewController> weak = editorSelf();
    kit::Window::finishBeforeNextInput([weak] {
      if (auto self = weak.lock()) self->finishLoadingLayerPictures();
    });
  } else {
    finishLoadingLayerPictures();
  }

  std::weak_ptr<QKDrawingViewController> weak = editorSelf();
  kit::MainQueue::after(2.0, [weak] {
    if (auto self = weak.lock()) self->updateLayerTapGestures();
  });
  return true;
}

void QKDrawingViewController::setDefersHiddenLayerPictures(bool defers) { gDefersHiddenLayerPictures = defers; }

void QKDrawingViewController::putInLayerPicture(const PendingLayerPicture& pending) {
  auto picture = pictureLoad_->picture(pending.index);
  auto layer = pending.layer.lock();
  auto iv = layer ? layer->imageView() : nullptr;
  if (!iv) return;
  if (!picture && pictureLoad_->unreadable(pending.index)) {
    keepLayerWithUnreadablePicture(pending);
    return;
  }
  iv->setImage(picture);
  if (pending.remember) {
    rememberSavedPicture(pending.layerID, picture, pending.path, *QKProjectStore::defaultFileOperations());
  }
}

void QKDrawingViewController::keepLayerWithUnreadablePicture(const PendingLayerPicture& pending) {
  auto layer = pending.layer.lock();
  if (!layer) return;
  kit::log("Layer kept as it is, it could not be read: \"" + printableName(pending.layerID) + "\"");
  if (auto iv = layer->imageView()) iv->removeFromSuperview();
  for (auto& sticker : stickersOfLayer(layer)) {
    sticker->removeFromSuperview();
    labels_.erase(std::remove(labels_.begin(), labels_.end(), sticker), labels_.end());
  }
  layers_.erase(std::remove(layers_.begin(), layers_.end(), layer), layers_.end());
  openedPositions_.erase(std::remove_if(openedPositions_.begin(), openedPositions_.end(),
                                        [&](const auto& p) { return p.first.lock() == layer; }),
                         openedPositions_.end());
  keptLayers_.push_back(pending.asKept);
  std::sort(keptLayers_.begin(), keptLayers_.end(),
            [](const KeptLayer& a, const KeptLayer& b) { return a.position < b.position; });
  // Told as when it was found at the opening, once the editor is on screen.
  if (!keptLayersTold_ && !isClearingCash_ && isVisible()) {
    keptLayersTold_ = true;
    showKeptLayersAlert();
  }
}

void QKDrawingViewController::putInShownLayerPictures() {
  if (!pictureLoad_ || !layerContainerView_) return;
  // Back to front: the front first, until one of them hides every layer behind it. Past the
  // first, the next few that nobody has begun are decoded side by side: layers that do not
  // cover the others are usually many.
  bool sideBySide = false;
  while (!pendingPictures_.empty()) {
    if (sideBySide) {
      const size_t batch = size_t(std::max(1, kit::hardwareThreads()));
      std::vector<size_t> next;
      for (auto it = pendingPictures_.rbegin(); it != pendingPictures_.rend() && next.size() < batch; ++it)
        if (!pictureLoad_->begun(it->index)) next.push_back(it->index);
      pictureLoad_->decodeNow(next);
    }
    sideBySide = true;
    const PendingLayerPicture front = pendingPictures_.back();
    pendingPictures_.pop_back();
    putInLayerPicture(front);
    auto layer = front.layer.lock();
    auto iv = layer ? layer->imageView() : nullptr;
    if (!iv) continue;
    std::vector<kit::Ref<kit::View>> behind;
    for (const auto& p : pendingPictures_) {
      auto l = p.layer.lock();
      if (auto v = l ? l->imageView() : nullptr) behind.push_back(v);
    }
    const auto& order = layerContainerView_->subviews();
    const auto at = std::find(order.begin(), order.end(), iv);
    const bool allBehind = std::all_of(behind.begin(), behind.end(), [&](const kit::Ref<kit::View>& v) {
      return std::find(order.begin(), at, v) != at;
    });
    if (allBehind && hidesViewsBehind(*iv, behind, *layerContainerView_)) break;
  }
  const bool picturesLeft = std::any_of(pendingPictures_.begin(), pendingPictures_.end(),
                                        [&](const PendingLayerPicture& p) { return pictureLoad_->hasPicture(p.index); });
  if (!picturesLeft) {
    finishLoadingLayerPictures();
    return;
  }
  std::weak_ptr<QKDrawingViewController> weak = editorSelf();
  pictureLoad_->start([weak] {
    kit::MainQueue::async([weak] {
      if (auto self = weak.lock()) self->finishLoadingLayerPictures();
    });
  });
}

void QKDrawingViewController::finishLoadingLayerPictures() {
  if (!pictureLoad_) return;
  // Those the background has not begun are decoded here, side by side.
  pictureLoad_->run();
  // The deferred ones, when not all in at once, are back to front: the front first.
  while (!pendingPictures_.empty()) {
    const PendingLayerPicture next = pendingPictures_.back();
    pendingPictures_.pop_back();
    putInLayerPicture(next);
  }
  pictureLoad_.reset();
  for (auto& fn : std::exchange(afterLayerPictures_, {})) fn();
}

void QKDrawingViewController::afterLayerPicturesAreIn(std::function<void()> fn) {
  if (!fn) return;
  if (!pictureLoad_) {
    fn();
    return;
  }
  afterLayerPictures_.push_back(std::move(fn));
}

void QKDrawingViewController::stopLoadingLayerPictures() {
  pendingPictures_.clear();
  afterLayerPictures_.clear();
  pictureLoad_.reset();
}

// The records of the archive in list order, a repeated identifier once; nullopt when the
// archive cannot be read.
std::optional<std::vector<kit::Ref<QKDrawingLayer>>> QKDrawingViewController::readLayerList(
    const std::string& archivePath) {
  auto& fm = kit::FileManager::defaultManager();
  auto bytes = fm.contentsAtPath(archivePath, QKProjectStore::kLayersFileMaxSize);
  auto decoded = bytes ? QKDrawingLayer::layersFromArchive(std::move(*bytes)) : std::nullopt;
  if (!decoded) return std::nullopt;
  std::vector<kit::Ref<QKDrawingLayer>> loaded;
  std::set<std::string> seen;
  for (auto& layer : *decoded) {
    const std::string id = layer->layerID();
    // Two layers of one name would share one picture file, and the save would keep one.
    if (!seen.insert(id).second) {
      kit::log("Layer skipped, its identifier is used by another layer: \"" + printableName(id) + "\"");
      continue;
    }
    loaded.push_back(layer);
  }
  return loaded;
}

// A text layer's sticker, rebuilt from the state saved beside its picture and put in front of
// the layer's image view.
void QKDrawingViewController::restoreTextSticker(const kit::Ref<QKDrawingLayer>& layer, const kit::ArchiveValue& state) {
  const auto& S = state.dictionary();

  // A new sticker in front of its layer's image view, with the text, font name, shadow,
  // transparency and colour.
  const double w = layerContainerView_ ? layerContainerView_->bounds().size.width : 0;
  const double scale = std::max(1.0, kit::Screen::main().scale());
  auto sticker = VelaStickerLabelView::initWithFrame({0, 0, w / scale, w / scale});
  sticker->setShowsContentShadow(false);
  sticker->setUserInteractionEnabled(false);
  auto tv = sticker->labelTextView();
  if (auto s = stringValue(S, "labelText")) tv->setText(kit::sanitizedUTF8(*s));
  if (auto s = stringValue(S, "labelTextFontName")) tv->setFontName(kit::sanitizedUTF8(*s));
  if (auto it = S.find("labelTextShadow"); it != S.end()) {
    if (auto shadow = it->second.objectAs<ArchivedShadow>()) tv->setShadow(shadow->shadow());
  }
  if (S.count("labelTextAlpha")) tv->setAlpha(QKEditorRanges::unit(numberValue(S, "labelTextAlpha")));
  if (auto s = stringValue(S, "labelTextColor")) tv->setForegroundColor(getUIColorObjectFromHexStringAlpha(*s, 1));
  sticker->resignFirstResponder();
  labels_.insert(labels_.begin(), sticker);
  layer->setTextSticker(sticker);
  // The text is what the layer shows: a layer hidden from the strip hides its sticker too.
  sticker->setHidden(!layer->visible());
  if (layerContainerView_) layerContainerView_->addSubview(sticker);

  // Stroke, the sticker layer's shadow, underline, alignment.
  if (auto s = stringValue(S, "labelStrokeColor")) {
    tv->setStrokeColor(
        getUIColorObjectFromHexStringAlpha(*s, QKEditorRanges::unit(numberValue(S, "labelStrokeTransparency"))));
  }
  auto& layerProps = sticker->layer();
  layerProps.setShadowOffset({QKEditorRanges::shadowOffset(numberValue(S, "labelShadowOffsetX")),
                              QKEditorRanges::shadowOffset(numberValue(S, "labelShadowOffsetY"))});
  layerProps.setShadowOpacity(QKEditorRanges::unit(numberValue(S, "labelShadowTransparency"), 0));
  auto transparent = stringValue(S, "labelShadowColorTransparent");
  if (transparent && *transparent == "YES") {
    layerProps.setShadowColor(kit::Color::clear());
  } else if (auto s = stringValue(S, "labelShadowColor")) {
    layerProps.setShadowColor(getUIColorObjectFromHexStringAlpha(*s, 1));
  } else {
    layerProps.setShadowColor(kit::Color::black());
  }
  if (auto s = stringValue(S, "labelTextUnderlineStyle")) {
    tv->setUnderline(QKEditorRanges::underlineStyle(std::strtol(s->c_str(), nullptr, 10)));
  }
  tv->setStrokeWidth(QKEditorRanges::strokeWidth(numberValue(S, "labelStrokeSize")));
  layerProps.setShadowRadius(QKEditorRanges::shadowRadius(numberValue(S, "labelShadowSize")));
  const int alignment = int(std::clamp(numberValue(S, "labelTextAlignment"), 0.0, 4.0));
  tv->setAlignment(kit::TextAlignment(alignment));

  // Geometry, within what the editor makes.
  if (auto s = stringValue(S, "viewFrameView")) sticker->setBounds(QKEditorRanges::rect(kit::rectFromString(*s)));
  if (auto s = stringValue(S, "viewTransformView")) {
    sticker->setTransform(QKEditorRanges::transform(kit::affineTransformFromString(*s)));
  }
  if (auto s = stringValue(S, "viewCenterView")) sticker->setCenter(QKEditorRanges::point(kit::pointFromString(*s)));
  if (auto s = stringValue(S, "labelFrameView")) tv->setBounds(QKEditorRanges::rect(kit::rectFromString(*s)));

  // Font and size. The text keeps the alignment it was saved with.
  if (auto it = S.find("labelTextFont"); it != S.end()) {
    if (auto font = it->second.objectAs<ArchivedFont>()) tv->setFont(font->font());
  }
  if (S.count("labelTextFontSize")) tv->setFontSize(QKEditorRanges::fontSize(numberValue(S, "labelTextFontSize")));
  tv->setAlignment(kit::TextAlignment(alignment));

  // Fit now and once more a second later, then lay the layer's image view over it; not once
  // the user has edited meanwhile (the saved centre and alignment would undo a move or an
  // alignment the user made).
  sticker->updateFont();
  const std::string* centerText = stringValue(S, "viewCenterView");
  const std::optional<kit::Point> savedCenter =
      centerText ? std::optional<kit::Point>(QKEditorRanges::point(kit::pointFromString(*centerText))) : std::nullopt;
  std::weak_ptr<VelaStickerLabelView> weakSticker = sticker;
  std::weak_ptr<QKDrawingLayer> weakLayer = layer;
  std::weak_ptr<QKDrawingViewController> weakEditor = editorSelf();
  const uint64_t edits = editCount_;
  kit::MainQueue::after(1.0, [weakEditor, weakSticker, weakLayer, savedCenter, alignment, edits] {
    auto editor = weakEditor.lock();
    auto st = weakSticker.lock();
    if (!editor || !st || editor->editCount() != edits) return;
    st->updateFont();
    if (savedCenter) st->setCenter(*savedCenter);
    if (st->labelTextView()) st->labelTextView()->setAlignment(kit::TextAlignment(alignment));
    auto l = weakLayer.lock();
    auto view = l ? l->imageView() : nullptr;
    if (!view || !st->labelTextView()) return;
    view->setBounds(st->labelTextView()->bounds());
    view->setCenter(st->center());
    view->setTransform(st->transform());
  });
}

void QKDrawingViewController::loadDrawingTitle(const std::string& folderPath) {
  auto& fm = kit::FileManager::defaultManager();
  const std::string path = kit::pathByAppendingComponent(folderPath, "title.txt");
  auto bytes = fm.contentsAtPath(path, 1 << 20);
  drawingTitle_ = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
  // One that is there and cannot be read (no permission, not a file, too long) is no title to
  // show, and no reason to delete it: every save keeps it as it is.
  titleKept_ = !bytes && fm.linkAttributesOfItemAtPath(path);
  if (titleKept_) kit::log("Title kept as it is, it could not be read: " + path + ": " + bytes.error());
}

std::string QKDrawingViewController::keptPartsMessage() const {
  const size_t n = keptLayers_.size();
  std::string text = n == 0   ? std::string()
                     : n == 1 ? "1 layer could not be shown and is kept as it is."
                              : std::to_string(n) + " layers could not be shown and are kept as they are.";
  if (titleKept_) text += std::string(text.empty() ? "" : " ") + "The title could not be read and is kept as it is.";
  return text;
}

// ---- saving ------------------------------------------------------------------------------

bool QKDrawingViewController::saveCurrentDrawing() {
  hideResizeBorder();
  return saveDrawingToDirectorySaveFlatCopy(photoDirectory(), true);
}

bool QKDrawingViewController::saveDrawingToDirectorySaveFlatCopy(const std::string& folderPath, bool saveFlatCopy) {
  finishLoadingLayerPictures();
  if (projectLoadFailed_) {
    kit::log("Not saved: the project could not be opened, so its folder is left as it is");
    return false;
  }
  const std::string id = kit::lastPathComponent(folderPath);
  if (folderPath.empty() || !QKProjectStore::isProjectIdentifier(id)) {
    kit::log("Not saved: the project folder name is not a plain name: \"" + folderPath + "\"");
    return false;
  }
  saveFailureNote_.clear();
  picturesReducedBySave_ = fitLayerPicturesToBudget();
  QKProjectStore store(kit::pathByDeletingLastComponent(folderPath));
  auto save = store.beginSave(id);
  if (!save) {
    kit::log("Not saved: cannot prepare the project folder " + folderPath);
    return false;
  }

  // Pictures unchanged since they were opened or last saved are taken over from the current
  // version; the others are encoded on worker threads while the flattened image is rendered,
  // and everything is written in order.
  PngBatch pngs;
  SaveContext context{save.get(), &pngs, nullptr, {}};
  ActiveSaveScope scope(&context);
  for (const auto& layer : layers_) {
    if (auto file = unchangedPictureFile(layer, store, id)) {
      context.unchanged[layer->layerID()] = *file;
    } else if (auto iv = layer->imageView()) {
      pngs.add(iv->image());
    }
  }
  if (saveFlatCopy) {
    context.flat = renderFlatImageForSave();
    pngs.add(context.flat);
  }

  const std::string staging = save->folder();
  std::vector<std::string> adoptedCopies;
  // Any part that could not be written fails the whole save: the previous version stays.
  bool written = saveDrawingLayers(staging);
  written = keepKeptLayerFiles(*save, store.projectPath(id)) && written;
  written = saveDrawingTitle(staging) && written;
  if (saveFlatCopy) {
    if (!saveFlatDrawing(kit::pathByAppendingComponent(staging, QKProjectStore::kFlatFileName))) {
      kit::log("Save failed: the flattened image could not be made");
      written = false;
    }
    // The working copies in Documents become the project's; they leave Documents only once
    // the new folder is in place. Files of these names that the program did not make are the
    // user's, and stay where they are.
    const std::string documents = kit::Paths::documents();
    // One that is there and cannot be taken fails the save (the commit refuses).
    for (const char* name : {"video.mov", "VoiceOver.aif"}) {
      const std::string copy = kit::pathByAppendingComponent(documents, name);
      if (!kit::OwnedFiles::isOwned(copy)) continue;
      if (save->adoptFile(copy, name, true)) {
        adoptedCopies.push_back(copy);
      } else if (save->failed()) {
        kit::log("Working copy not saved: " + save->failureReason());
      }
    }
  }
  // Files of the project that this save does not write again stay with it.
  save->carryOver("video.mov");
  save->carryOver("VoiceOver.aif");
  for (const auto& layer : layers_) {
    const std::string layerID = layer->layerID();
    if (QKProjectStore::isPlainIdentifier(layerID)) save->carryOver(layerID + "Video.mov");
  }
  if (!written) {
    save->abort();
    kit::log("Save failed: a part of the project could not be written");
    return false;
  }
  if (!save->commit()) {
    kit::log("Save failed: " + save->failureReason());
    noteUncarriedKeptFile(save->uncarriedName());
    return false;
  }
  for (const auto& copy : adoptedCopies) kit::OwnedFiles::forget(copy);
  // A title written replaces the one kept.
  if (!drawingTitle_.empty()) titleKept_ = false;
  // The kept layers' files now lie in the new version under their new names.
  for (auto& kept : keptLayers_) {
    for (auto& [current, next] : kept.files) current = next;
  }
  // The new version's picture files now hold what the layers show.
  savedPictures_.clear();
  for (const auto& layer : layers_) {
    auto iv = layer->imageView();
    const std::string layerID = layer->layerID();
    if (!iv || !iv->image() || !QKProjectStore::isPlainIdentifier(layerID)) continue;
    rememberSavedPicture(layerID, iv->image(),
                         kit::pathByAppendingComponent(store.projectPath(id), layerID + ".png"), store.fileOperations());
  }
  return true;
}

std::vector<kit::Ref<QKDrawingLayer>> QKDrawingViewController::withKeptRecords(
    const std::vector<kit::Ref<QKDrawingLayer>>& shown) const {
  if (keptLayers_.empty()) return shown;
  std::map<const QKDrawingLayer*, size_t> opened;
  for (const auto& [weak, position] : openedPositions_) {
    if (auto layer = weak.lock()) opened.emplace(layer.get(), position);
  }
  // Where each layer read from the list stands among those saved, by its place in the list.
  std::map<size_t, size_t> savedAt;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (auto it = opened.find(shown[i].get()); it != opened.end()) savedAt.emplace(it->second, i);
  }
  // A kept record goes in front of the first layer that was behind it and is still saved (at
  // the back when none is).
  std::vector<std::vector<kit::Ref<QKDrawingLayer>>> inFront(shown.size() + 1);
  for (const auto& kept : keptLayers_) {
    auto behind = savedAt.upper_bound(kept.position);
    inFront[behind == savedAt.end() ? shown.size() : behind->second].push_back(kept.record);
  }
  std::vector<kit::Ref<QKDrawingLayer>> records;
  records.reserve(shown.size() + keptLayers_.size());
  for (size_t i = 0; i <= shown.size(); ++i) {
    records.insert(records.end(), inFront[i].begin(), inFront[i].end());
    if (i < shown.size()) records.push_back(shown[i]);
  }
  return records;
}

bool QKDrawingViewController::keepKeptLayerFiles(QKProjectStore::Save& save, const std::string& currentFolder) {
  if (save.failed()) return false;
  for (const auto& kept : keptLayers_) {
    for (const auto& [current, next] : kept.files) {
      if (!QKProjectStore::isKeepableFileName(current)) continue;
      save.keepFile(kit::pathByAppendingComponent(currentFolder, current), next);
      if (save.failed()) {
        kit::log("Save failed, a file of a layer kept as it is could not be taken: " + printableName(current) + ": " +
                 save.failureReason());
        noteUncarriedKeptFile(next);
        return false;
      }
    }
  }
  return true;
}

void QKDrawingViewController::noteUncarriedKeptFile(const std::string& name) {
  if (name.empty()) return;
  const std::string file = "Its file \"" + printableName(name) + "\" can be neither linked, copied nor moved.";
  if (name == "title.txt" && titleKept_) {
    saveFailureNote_ = "The title that could not be read cannot be kept. " + file;
    return;
  }
  for (const auto& kept : keptLayers_) {
    for (const auto& [current, next] : kept.files) {
      if (next != name) continue;
      const auto& record = *kept.record;
      saveFailureNote_ = "The layer \"" + printableName(record.layerName()) + "\" (" +
                         printableName(record.layerID()) + "), which could not be shown, cannot be kept. " + file;
      return;
    }
  }
}

void QKDrawingViewController::rememberSavedPicture(const std::string& layerID, const kit::Ref<kit::Image>& image,
                                                   const std::string& file, QKProjectStore::FileOperations& ops) {
  if (!image) {
    savedPictures_.erase(layerID);
    return;
  }
  auto identity = ops.identity(file);
  if (!identity) {
    savedPictures_.erase(layerID);
    return;
  }
  savedPictures_[layerID] = SavedPicture{image, image->version(), *identity};
}

std::optional<std::string> QKDrawingViewController::unchangedPictureFile(const kit::Ref<QKDrawingLayer>& layer,
                                                                         const QKProjectStore& store,
                                                                         const std::string& projectID) const {
  auto iv = layer ? layer->imageView() : nullptr;
  auto image = iv ? iv->image() : nullptr;
  if (!image || !QKProjectStore::isPlainIdentifier(layer->layerID())) return std::nullopt;
  auto it = savedPictures_.find(layer->layerID());
  // The very picture, never edited since: a new picture is a new image, and edits in place
  // change its version.
  if (it == savedPictures_.end() || it->second.image.lock() != image || it->second.version != image->version())
    return std::nullopt;
  // And the current version still holds the file it was opened from or saved to.
  const std::string file = kit::pathByAppendingComponent(store.projectPath(projectID), layer->layerID() + ".png");
  auto identity = store.fileOperations().identity(file);
  if (!identity || !(*identity == it->second.file)) return std::nullopt;
  return file;
}

bool QKDrawingViewController::saveDrawingLayers(const std::string& folderPath) {
  const std::vector<kit::Ref<QKDrawingLayer>> snapshot = layers_;
  std::vector<kit::Ref<QKDrawingLayer>> saved;
  saved.reserve(snapshot.size());
  // No two layers, and no layer and the project, write to one file: a layer whose files'
  // names would be another's gets a new identifier first (opening already gives one to every
  // layer read with such a name).
  QKProjectStore::FolderNames names;
  std::set<const QKDrawingLayer*> seen;
  for (const auto& layer : snapshot) {
    if (!QKProjectStore::isPlainIdentifier(layer->layerID())) {
      kit::log("Layer not saved, its identifier is not a plain name: \"" + layer->layerID() + "\"");
      continue;
    }
    if (!seen.insert(layer.get()).second) continue;
    if (!names.takeLayer(layer->layerID())) {
      std::string renamed = UUIDString();
      while (!names.takeLayer(renamed)) renamed = UUIDString();
      kit::log("Layer renamed, its identifier names the files of another: \"" + layer->layerID() + "\" is now \"" +
               renamed + "\"");
      layer->setLayerID(renamed);
    }
    saved.push_back(layer);
  }
  // Outside a save, start the encodes here so they run side by side.
  PngBatch localPngs;
  SaveContext localContext;
  std::optional<ActiveSaveScope> localScope;
  if (!gActiveSave || !gActiveSave->pngs) {
    for (const auto& layer : saved) {
      if (auto iv = layer->imageView()) localPngs.add(iv->image());
    }
    if (gActiveSave) localContext = *gActiveSave;
    localContext.pngs = &localPngs;
    localScope.emplace(&localContext);
  }

  bool ok = writeProjectFile(kit::pathByAppendingComponent(folderPath, QKProjectStore::kLayersFileName),
                             QKDrawingLayer::archivedDataWithLayers(withKeptRecords(saved)));
  for (const auto& layer : saved) {
    const std::string id = layer->layerID();
    if (layer->layerName() == "VideoLayer" && !layer->videoUrl().empty()) {
      const std::string source = stripFileScheme(layer->videoUrl());
      // A movie that is not there (moved in by an earlier save) is no failure; one that is
      // there and cannot be taken in fails the save.
      if (gActiveSave && gActiveSave->save && gActiveSave->save->folder() == folderPath) {
        // A movie inside the project folders is only linked; anything else is moved in.
        auto& save = *gActiveSave->save;
        if (!save.adoptFile(source, id + "Video.mov", !isInside(source, drawingsDirectory())) && save.failed()) {
          kit::log("Layer movie not saved: " + save.failureReason());
          ok = false;
        }
      } else if (auto& fm = kit::FileManager::defaultManager(); fm.fileExistsAtPath(source)) {
        const std::string target = kit::pathByAppendingComponent(folderPath, id + "Video.mov");
        ok = kit::logIfFailed(fm.moveItemAtPathToPath(source, target)) && ok;
      }
    }
    ok = writeImageStateViewWith(layer, id) && ok;
    auto iv = layer->imageView();
    if (iv && iv->image()) {
      // An unchanged picture is linked from the current version (not moved: that version stays
      // whole until the new one replaces it); if its file is gone meanwhile, it is encoded.
      bool taken = false;
      if (gActiveSave && gActiveSave->save && gActiveSave->save->folder() == folderPath) {
        auto unchanged = gActiveSave->unchanged.find(id);
        if (unchanged != gActiveSave->unchanged.end())
          taken = gActiveSave->save->adoptFile(unchanged->second, id + ".png", false);
      }
      if (!taken) {
        const auto png = pngFor(iv->image());
        ok = !png->empty() && writeProjectFile(kit::pathByAppendingComponent(folderPath, id + ".png"), *png) && ok;
      }
    }
    if (layer->layerName() == "Text" && iv) {
      // One text-state file per layer: of stickers that share its place, the last is kept.
      const auto stickers = stickersOfLayer(layer);
      if (!stickers.empty()) ok = writeLabelStateViewWith(stickers.back(), id + "Label") && ok;
    }
  }
  return ok;
}

bool QKDrawingViewController::writeImageStateViewWith(const kit::Ref<QKDrawingLayer>& layer,
                                                      const std::string& fileName) {
  const std::string folder = gActiveSave && gActiveSave->save ? gActiveSave->save->folder() : photoDirectory();
  if (folder.empty() || !QKProjectStore::isPlainIdentifier(fileName)) {
    kit::log("Layer state not written, not a plain name: \"" + fileName + "\"");
    return false;
  }
  auto iv = layer ? layer->imageView() : nullptr;
  if (!iv) return true;
  kit::ArchiveValue::Dictionary state;
  state["transform"] = kit::stringFromAffineTransform(iv->transform());
  state["center"] = kit::stringFromPoint(iv->center());
  state["bounds"] = kit::stringFromRect(iv->bounds());
  if (layerContainerViewMain_ && layerContainerViewMain_->backgroundColor()) {
    state["layerBackgroundColor"] = stringFromColor(*layerContainerViewMain_->backgroundColor());
  }
  kit::Bytes bytes = kit::KeyedArchiver::archivedDataWithRootObject(kit::ArchiveValue(std::move(state)));
  return !bytes.empty() && writeProjectFile(kit::pathByAppendingComponent(folder, fileName), bytes);
}

bool QKDrawingViewController::writeLabelStateViewWith(const kit::Ref<VelaStickerLabelView>& sticker,
                                                      const std::string& fileName) {
  const std::string folder = gActiveSave && gActiveSave->save ? gActiveSave->save->folder() : photoDirectory();
  if (folder.empty() || !QKProjectStore::isPlainIdentifier(fileName)) {
    kit::log("Text state not written, not a plain name: \"" + fileName + "\"");
    return false;
  }
  auto tv = sticker ? sticker->labelTextView() : nullptr;
  if (!tv) return true;
  const kit::Layer& props = sticker->layer();
  kit::ArchiveValue::Dictionary S;
  S["viewTransformView"] = kit::stringFromAffineTransform(sticker->transform());
  S["viewCenterView"] = kit::stringFromPoint(sticker->center());
  S["viewFrameView"] = kit::stringFromRect(sticker->bounds());
  S["labelFrameView"] = kit::stringFromRect(tv->bounds());
  S["labelText"] = tv->text();
  if (auto c = tv->foregroundColor()) S["labelTextColor"] = stringFromColor(*c);
  if (auto font = tv->font()) S["labelTextFont"] = kit::ArchiveValue(std::make_shared<ArchivedFont>(font));
  S["labelTextAlignment"] = double(int(tv->alignment()));
  S["labelTextFontName"] = tv->fontName();
  if (auto shadow = tv->shadow()) S["labelTextShadow"] = kit::ArchiveValue(std::make_shared<ArchivedShadow>(shadow));
  S["labelTextAlpha"] = formatDouble(tv->alpha());
  S["labelTextFontSize"] = tv->fontSize();
  S["labelShadowOffsetX"] = formatDouble(props.shadowOffset().width);
  S["labelShadowOffsetY"] = formatDouble(props.shadowOffset().height);
  if (auto c = tv->strokeColor()) {
    S["labelStrokeColor"] = stringFromColor(*c);
    S["labelStrokeTransparency"] = c->a;
  }
  S["labelStrokeSize"] = tv->strokeWidth();
  // Any fully transparent shadow colour counts as clear: the hex string has no alpha, so
  // writing it would bring it back opaque.
  if (props.shadowColor().a == 0) {
    S["labelShadowColorTransparent"] = "YES";
  } else {
    S["labelShadowColor"] = stringFromColor(props.shadowColor());
  }
  S["labelShadowTransparency"] = props.shadowOpacity();
  S["labelShadowSize"] = props.shadowRadius();
  S["labelTextUnderlineStyle"] = std::to_string(tv->underline());
  kit::Bytes bytes = kit::KeyedArchiver::archivedDataWithRootObject(kit::ArchiveValue(std::move(S)));
  return !bytes.empty() && writeProjectFile(kit::pathByAppendingComponent(folder, fileName + ".txt"), bytes);
}

bool QKDrawingViewController::saveDrawingTitle(const std::string& folderPath) {
  if (drawingTitle_.empty()) {
    // A title that could not be read stays as it is.
    if (!titleKept_ || !gActiveSave || !gActiveSave->save || gActiveSave->save->folder() != folderPath) return true;
    auto& save = *gActiveSave->save;
    save.keepFile(kit::pathByAppendingComponent(save.currentFolder(), "title.txt"), "title.txt");
    if (!save.failed()) return true;
    kit::log("Save failed, the title kept as it is could not be taken: " + save.failureReason());
    noteUncarriedKeptFile("title.txt");
    return false;
  }
  return writeProjectFile(kit::pathByAppendingComponent(folderPath, "title.txt"),
                          kit::Bytes(drawingTitle_.begin(), drawingTitle_.end()));
}

kit::Ref<kit::Image> QKDrawingViewController::renderFlatImageForSave() {
  if (projectScrollView_) {
    projectScrollView_->setScrollEnabled(true);
    projectScrollView_->setMaximumZoomScale(maximumZoomScale_);
    projectScrollView_->setMinimumZoomScale(minimumZoomScale_);
  }
  if (!layerContainerView_) return nullptr;
  layerContainerView_->setBackgroundColor(layerContainerViewMain_ ? layerContainerViewMain_->backgroundColor()
                                                                  : std::nullopt);
  auto image = kit::renderViewToImage(*layerContainerView_, 1.0, false);
  layerContainerView_->setBackgroundColor(kit::Color::clear());
  return image;
}

bool QKDrawingViewController::saveFlatDrawing(const std::string& filePath) {
  kit::Ref<kit::Image> image;
  if (gActiveSave && gActiveSave->flat) {
    image = gActiveSave->flat;
  } else {
    image = renderFlatImageForSave();
  }
  if (!image) return false;
  const auto png = pngFor(image);
  return !png->empty() && writeProjectFile(filePath, *png);
}

kit::Size QKDrawingViewController::canvasSizeForPictures() const {
  return layerContainerView_ ? layerContainerView_->bounds().size : kit::Size{1080, 1920};
}

kit::Ref<kit::Image> QKDrawingViewController::withinLayerBudget(const kit::Ref<kit::Image>& picture) const {
  return kit::Image::reducedToPixels(picture, QKLayerPictureBudget::perLayer(canvasSizeForPictures()));
}

bool QKDrawingViewController::fitLayerPicturesToBudget() {
  std::vector<kit::Ref<kit::ImageView>> views;
  std::vector<int64_t> pixels;
  for (const auto& layer : layers_) {
    auto iv = layer->imageView();
    auto image = iv ? iv->image() : nullptr;
    if (!image || !QKProjectStore::isPlainIdentifier(layer->layerID())) continue;
    views.push_back(iv);
    pixels.push_back(int64_t(image->pixelWidth()) * image->pixelHeight());
  }
  const std::vector<int64_t> kept = QKLayerPictureBudget::fitted(canvasSizeForPictures(), pixels);
  bool reduced = false;
  for (size_t i = 0; i < views.size(); ++i) {
    if (pixels[i] <= kept[i]) continue;
    auto smaller = kit::Image::reducedToPixels(views[i]->image(), kept[i]);
    if (!smaller) continue;
    // Shown as it will be saved and read back.
    kit::log("Layer picture reduced to " + std::to_string(smaller->pixelWidth()) + "x" +
             std::to_string(smaller->pixelHeight()) + " to fit the project's memory");
    views[i]->setImage(smaller);
    reduced = true;
  }
  return reduced;
}

// ---- deleting and leaving ----------------------------------------------------------------

bool QKDrawingViewController::deleteCurrentDrawing() {
  if (!QKProjectStore::isProjectIdentifier(drawingID_)) {
    kit::log("Nothing deleted, the project identifier is not a plain name: \"" + drawingID_ + "\"");
    return false;
  }
  if (QKProjectStore(drawingsDirectory()).removeProject(drawingID_)) return true;
  kit::log("Project not deleted, its folder stays: " + drawingID_);
  return false;
}

void QKDrawingViewController::removeVideoAndVoiceOverFromDocuments() {
  // Only the working copies the program made: a user's files of these names stay.
  const std::string documents = kit::Paths::documents();
  kit::OwnedFiles::remove(kit::pathByAppendingComponent(documents, "VoiceOver.aif"));
  kit::OwnedFiles::remove(kit::pathByAppendingComponent(documents, "video.mov"));
}

void QKDrawingViewController::saveCurrentDrawingXA() {
  auto& defaults = kit::UserDefaults::standard();
  defaults.setBool("isStartedEditing", false);
  defaults.synchronize();
  dismissViewControllerAnimated(false);
  std::weak_ptr<QKDrawingViewController> weak = editorSelf();
  kit::MainQueue::async([weak] {
    auto self = weak.lock();
    if (!self) return;
    self->removeVideoAndVoiceOverFromDocuments();
    if (self->isNewDrawing()) {
      kit::MainQueue::after(0.1, [weak] {
        if (auto s = weak.lock()) s->deleteCurrentDrawing();
      });
    }
    if (auto d = self->delegate()) d->viewControllerDidCancelDrawing(*self);
    kit::MainQueue::after(0.2, [weak] {
      if (auto s = weak.lock()) s->clearCacheTemp();
    });
  });
}

void QKDrawingViewController::createDirectoryAtFilePath(const std::string& name, const std::string& parentPath) {
  if (!QKProjectStore::isPlainIdentifier(name)) {
    kit::log("Create directory error: not a plain name: \"" + name + "\"");
    return;
  }
  auto status = kit::FileManager::defaultManager().createDirectoryAtPathWithIntermediateDirectories(
      kit::pathByAppendingComponent(parentPath, name), false);
  if (!status) kit::log("Create directory error: " + status.error());
}

// ---- colours and cropping ----------------------------------------------------------------

std::string QKDrawingViewController::stringFromColor(const kit::Color& color) {
  // Components outside 0..1 (extended colours) are clamped so the text stays six digits.
  auto to255 = [](double c) {
    if (!std::isfinite(c)) return 0u;
    return unsigned(std::clamp(c * 255.0, 0.0, 255.0));
  };
  const double r = color.r;
  const double g = color.numberOfComponents() == 2 ? color.r : color.g;
  const double b = color.numberOfComponents() == 2 ? color.r : color.b;
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", to255(r), to255(g), to255(b));
  return buf;
}

std::unique_ptr<kit::PixelBuffer> QKDrawingViewController::newARGBBitmapContextFromImage(
    const kit::Ref<kit::Image>& image) {
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return nullptr;
  try {
    return std::make_unique<kit::PixelBuffer>(image->pixels());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// From what the image knows of its pixels: worked out once per picture (a brush stroke keeps
// it up to date stamp by stamp), so a whole-canvas stroke picture is not scanned again.
// The width and height are one less than the pixels held; none held gives negative ones.
kit::Rect QKDrawingViewController::cropRectForImage(const kit::Ref<kit::Image>& image) {
  if (!image || image->pixelWidth() <= 0 || image->pixelHeight() <= 0) return kit::Rect{};
  const double w = image->pixelWidth(), h = image->pixelHeight();
  const kit::Rect c = image->contentPixelBounds();
  if (c.isNull() || c.isEmpty()) return kit::Rect{w, h, -w, -h};
  return kit::Rect{c.x(), c.y(), c.width() - 1, c.height() - 1};
}

kit::Ref<kit::Image> QKDrawingViewController::cropImageRect(const kit::Ref<kit::Image>& image, const kit::Rect& rect) {
  if (!image) return nullptr;
  return image->croppedToPixelRect(rect, 1.0);
}

}  // namespace quillmark
