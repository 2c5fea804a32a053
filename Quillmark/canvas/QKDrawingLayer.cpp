/*
 * Holds the layer record's locked properties and its conversion to and from keyed archives. Saving
 * wraps the records in an array under one root key, and the archiver asks each record to write its
 * own keys; loading goes the other way through a factory registered under the class name. That
 * registration has to happen before a decode, so the loaders ask for it themselves. Geometry,
 * video data and view links live only in memory.
 */
#include "Quillmark/canvas/QKDrawingLayer.h"

#include <cmath>
#include <limits>

namespace quillmark {
namespace {

// Delay and duration are archived as whole numbers, truncated toward zero. Values that no
// 64-bit integer holds (NaN, infinities, beyond the range) are stored as 0 or the nearest
// bound instead of being left to undefined conversion.
int64_t truncatedToInteger(double v) {
  // NaN has to be caught first: it compares false with both bounds below and would reach the cast.
  if (std::isnan(v)) return 0;
  // This is 2^63, one above the largest int64_t. That largest value has no exact double, so the
  // test is made against 2^63 and includes equality.
  if (v >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  // The cast drops the fraction: 2.9 becomes 2 and -0.5 becomes 0.
  return int64_t(v);
}

// A string that holds nothing is written as the archive's null.
void encodeStringOrNull(kit::KeyedArchiver& coder, const std::string& value, const char* key) {
  // The key is written in both cases, so an empty string still leaves its entry in the record.
  if (value.empty()) {
    coder.encodeObject(kit::ArchiveValue(), key);
  } else {
    coder.encodeString(value, key);
  }
}

}  // namespace

// The getter returns a copy, made before the guard releases the mutex, so the caller never holds a
// reference into a field that another thread may replace. Each call locks by itself; two calls in
// a row are not one atomic step.
#define QK_PROPERTY(Type, getter, setter, field)       \
  Type QKDrawingLayer::getter() const {                \
    std::lock_guard<std::mutex> lock(mutex_);          \
    return field;                                      \
  }                                                    \
  void QKDrawingLayer::setter(const Type& v) {         \
    std::lock_guard<std::mutex> lock(mutex_);          \
    field = v;                                         \
  }

QK_PROPERTY(std::string, layerID, setLayerID, layerID_)
QK_PROPERTY(std::string, layerName, setLayerName, layerName_)
QK_PROPERTY(std::string, layerAnimationName, setLayerAnimationName, layerAnimationName_)
QK_PROPERTY(kit::Rect, layerBounds, setLayerBounds, layerBounds_)
QK_PROPERTY(kit::Rect, layerFrame, setLayerFrame, layerFrame_)
QK_PROPERTY(kit::Point, layerCenter, setLayerCenter, layerCenter_)
QK_PROPERTY(kit::AffineTransform, layerTransform, setLayerTransform, layerTransform_)
QK_PROPERTY(kit::Rect, layerBoundsTxt, setLayerBoundsTxt, layerBoundsTxt_)
QK_PROPERTY(kit::Rect, layerFrameTxt, setLayerFrameTxt, layerFrameTxt_)
QK_PROPERTY(kit::Point, layerCenterTxt, setLayerCenterTxt, layerCenterTxt_)
QK_PROPERTY(kit::AffineTransform, layerTransformTxt, setLayerTransformTxt, layerTransformTxt_)
QK_PROPERTY(std::string, videoUrl, setVideoUrl, videoUrl_)
#undef QK_PROPERTY

#define QK_SCALAR(Type, getter, setter, field)         \
  Type QKDrawingLayer::getter() const {                \
    std::lock_guard<std::mutex> lock(mutex_);          \
    return field;                                      \
  }                                                    \
  void QKDrawingLayer::setter(Type v) {                \
    std::lock_guard<std::mutex> lock(mutex_);          \
    field = v;                                         \
  }

QK_SCALAR(bool, visible, setVisible, visible_)
QK_SCALAR(int32_t, transparency, setTransparency, transparency_)
QK_SCALAR(double, layerAnimationDelay, setLayerAnimationDelay, layerAnimationDelay_)
QK_SCALAR(double, layerAnimationDuration, setLayerAnimationDuration, layerAnimationDuration_)
QK_SCALAR(double, videoDuration, setVideoDuration, videoDuration_)
#undef QK_SCALAR

kit::Ref<kit::ImageView> QKDrawingLayer::imageView() const {
  // The mutex protects the weak link against a setter running at the same time. The returned Ref
  // is a strong one and keeps the view alive for as long as the caller holds it.
  std::lock_guard<std::mutex> lock(mutex_);
  return imageView_.lock();
}
void QKDrawingLayer::setImageView(const kit::Ref<kit::ImageView>& v) {
  std::lock_guard<std::mutex> lock(mutex_);
  imageView_ = v;
}
kit::Ref<VelaStickerLabelView> QKDrawingLayer::textSticker() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return textSticker_.lock();
}
void QKDrawingLayer::setTextSticker(const kit::Ref<VelaStickerLabelView>& s) {
  std::lock_guard<std::mutex> lock(mutex_);
  textSticker_ = s;
}
kit::Ref<kit::ImageView> QKDrawingLayer::view() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return view_.lock();
}
// Independent of setImageView: setting one link leaves the other as it was.
void QKDrawingLayer::setView(const kit::Ref<kit::ImageView>& v) {
  std::lock_guard<std::mutex> lock(mutex_);
  view_ = v;
}

// Don't take mutex_ here: the getters lock it themselves and it is not recursive. The values are
// therefore read one by one, and a setter on another thread can take effect between two keys.
void QKDrawingLayer::encodeWithCoder(kit::KeyedArchiver& coder) const {
  encodeStringOrNull(coder, layerID(), "layerID");
  encodeStringOrNull(coder, layerName(), "layerName");
  coder.encodeBool(visible(), "visible");
  coder.encodeInt32(transparency(), "transparency");
  encodeStringOrNull(coder, layerAnimationName(), "layerAnimationName");
  // Fractions don't survive a save: a delay of 1.75 is stored as 1 and loads as 1.0, and a
  // duration of 0.5 loads as 0.
  coder.encodeInt64(truncatedToInteger(layerAnimationDelay()), "layerAnimationDelay");
  coder.encodeInt64(truncatedToInteger(layerAnimationDuration()), "layerAnimationDuration");
}

// Fields without a key keep their constructor values, so both transforms are all zero after
// loading and the view links are empty until someone sets them.
kit::Ref<QKDrawingLayer> QKDrawingLayer::initWithCoder(kit::KeyedUnarchiver& coder) {
  // The plain initialiser, then the seven keys in order; missing or wrong-typed keys read as
  // empty, NO or 0. Nothing else comes from the archive.
  auto layer = std::make_shared<QKDrawingLayer>();
  layer->setLayerID(coder.decodeStringForKey("layerID"));
  layer->setLayerName(coder.decodeStringForKey("layerName"));
  layer->setVisible(coder.decodeBoolForKey("visible"));
  layer->setTransparency(coder.decodeInt32ForKey("transparency"));
  layer->setLayerAnimationName(coder.decodeStringForKey("layerAnimationName"));
  // A delay stored as the int64_t maximum turns into 2^63 as a double, which the encoder clamps to
  // the same maximum again, so repeated saves don't change it.
  layer->setLayerAnimationDelay(double(coder.decodeInt64ForKey("layerAnimationDelay")));
  layer->setLayerAnimationDuration(double(coder.decodeInt64ForKey("layerAnimationDuration")));
  return layer;
}

void QKDrawingLayer::registerCodingClass() {
  // The flag is local to the function and constant-initialised, so calls during static
  // initialisation work in whatever order they come. Threads that call together wait until the one
  // registration is done.
  static std::once_flag once;
  std::call_once(once, [] {
    // The name has to equal what archiveClassName() returns, since records are stored under that;
    // both use kClassName.
    kit::KeyedUnarchiver::registerClass(kClassName, [](kit::KeyedUnarchiver& coder) -> kit::Ref<kit::Coding> {
      return initWithCoder(coder);
    });
  });
}

namespace {
// Records decode wherever this file is linked in, also without an explicit call.
const bool gRegistered = (QKDrawingLayer::registerCodingClass(), true);
}  // namespace

// The array keeps the order of the vector, and loading returns the records in that order.
kit::Bytes QKDrawingLayer::archivedDataWithLayers(const std::vector<kit::Ref<QKDrawingLayer>>& layers) {
  kit::ArchiveValue::Array items;
  items.reserve(layers.size());
  for (const auto& l : layers) items.emplace_back(l);
  kit::KeyedArchiver archiver;
  // The editor's list is mutable, and the platform records it so.
  archiver.setCollectionsMutable(true);
  // layersFromArchive looks the list up under this same key, so the two must change together.
  archiver.encodeObject(kit::ArchiveValue(std::move(items)), "root");
  return archiver.finishEncoding();
}

std::vector<kit::Ref<QKDrawingLayer>> QKDrawingLayer::layersFromData(const kit::Bytes& data) {
  // Needed besides gRegistered: a static initialiser in another source file may decode before that
  // constant is set up.
  registerCodingClass();
  // An unreadable archive and a saved empty list both come back as an empty vector here;
  // layersFromArchive tells them apart.
  return kit::KeyedUnarchiver::unarchiveObjectWithData(data).objectsOfType<QKDrawingLayer>();
}

std::optional<std::vector<kit::Ref<QKDrawingLayer>>> QKDrawingLayer::layersFromArchive(kit::Bytes bytes) {
  registerCodingClass();
  if (bytes.empty()) return std::nullopt;
  kit::KeyedUnarchiver unarchiver(std::move(bytes));
  const kit::ArchiveValue root = unarchiver.decodeObjectForKey("root");
  // Checked after the root has been decoded. An array with no entries passes and gives an engaged
  // optional holding an empty vector, while a root of another kind gives nullopt.
  if (!unarchiver.isValid() || root.kind() != kit::ArchiveValue::Kind::Array) return std::nullopt;
  return root.objectsOfType<QKDrawingLayer>();
}

std::vector<kit::Ref<QKDrawingLayer>> QKDrawingLayer::layersFromFile(const std::string& path) {
  registerCodingClass();
  return kit::KeyedUnarchiver::unarchiveObjectWithFile(path).objectsOfType<QKDrawingLayer>();
}

}  // namespace quillmark
