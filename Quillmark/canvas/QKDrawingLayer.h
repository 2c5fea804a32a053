#pragma once
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Geometry.h"
#include "kit/foundation/KeyedArchiver.h"
#include "kit/foundation/Ref.h"

namespace kit {
class ImageView;
}

namespace quillmark {

class VelaStickerLabelView;

// One canvas layer of a project: identifier, kind, visibility, transparency and entry
// animation, plus the image view that shows it while the editor runs (not owned).
//
// Layer kinds, the values of layerName: "Wallpaper", "Brand", "Text", "Extra", "VideoLayer".
//
// Every property reads and writes as a whole under the record's lock, so a reader never sees
// half of a string being replaced.
class QKDrawingLayer : public kit::Coding {
 public:
  static constexpr const char* kClassName = "QKDrawingLayer";

  QKDrawingLayer() = default;
  QKDrawingLayer(const QKDrawingLayer&) = delete;
  QKDrawingLayer& operator=(const QKDrawingLayer&) = delete;

  std::string layerID() const;
  void setLayerID(const std::string& v);
  std::string layerName() const;
  void setLayerName(const std::string& v);
  // Weak: empty once the view is gone.
  kit::Ref<kit::ImageView> imageView() const;
  void setImageView(const kit::Ref<kit::ImageView>& v);
  kit::Ref<kit::ImageView> view() const;
  void setView(const kit::Ref<kit::ImageView>& v);
  // A text layer's sticker while the editor runs (not owned, not archived): the one whose text
  // the layer's text-state file holds. The link, not a shared position, makes it the layer's.
  kit::Ref<VelaStickerLabelView> textSticker() const;
  void setTextSticker(const kit::Ref<VelaStickerLabelView>& s);
  bool visible() const;
  void setVisible(bool v);
  int32_t transparency() const;  // percent: 0 opaque, 100 fully transparent
  void setTransparency(int32_t v);
  std::string layerAnimationName() const;
  void setLayerAnimationName(const std::string& v);
  double layerAnimationDelay() const;
  void setLayerAnimationDelay(double v);
  double layerAnimationDuration() const;
  void setLayerAnimationDuration(double v);

  kit::Rect layerBounds() const;
  void setLayerBounds(const kit::Rect& v);
  kit::Rect layerFrame() const;
  void setLayerFrame(const kit::Rect& v);
  kit::Point layerCenter() const;
  void setLayerCenter(const kit::Point& v);
  kit::AffineTransform layerTransform() const;
  void setLayerTransform(const kit::AffineTransform& v);
  kit::Rect layerBoundsTxt() const;
  void setLayerBoundsTxt(const kit::Rect& v);
  kit::Rect layerFrameTxt() const;
  void setLayerFrameTxt(const kit::Rect& v);
  kit::Point layerCenterTxt() const;
  void setLayerCenterTxt(const kit::Point& v);
  kit::AffineTransform layerTransformTxt() const;
  void setLayerTransformTxt(const kit::AffineTransform& v);

  // A file URL (or path) of a video layer's movie.
  std::string videoUrl() const;
  void setVideoUrl(const std::string& v);
  double videoDuration() const;
  void setVideoDuration(double v);

  // Keyed coding: seven keys, see the .cpp.
  std::string archiveClassName() const override { return kClassName; }
  void encodeWithCoder(kit::KeyedArchiver& coder) const override;
  static kit::Ref<QKDrawingLayer> initWithCoder(kit::KeyedUnarchiver& coder);
  // Makes the unarchiver build records stored under "QKDrawingLayer". Idempotent; the
  // archive helpers below call it, anyone decoding on their own should too.
  static void registerCodingClass();

  // The layer list as a keyed archive whose root is an array of records, and back. A file
  // that is missing, empty or unreadable gives an empty list; entries that are not records
  // are skipped.
  static kit::Bytes archivedDataWithLayers(const std::vector<kit::Ref<QKDrawingLayer>>& layers);
  static std::vector<kit::Ref<QKDrawingLayer>> layersFromData(const kit::Bytes& data);
  static std::vector<kit::Ref<QKDrawingLayer>> layersFromFile(const std::string& path);
  // The list of a layer archive's bytes, decoded once from the bytes given (not copied);
  // nothing when they are not a readable keyed archive whose root is a list.
  static std::optional<std::vector<kit::Ref<QKDrawingLayer>>> layersFromArchive(kit::Bytes bytes);

 private:
  mutable std::mutex mutex_;
  std::string layerID_;
  std::string layerName_;
  kit::Weak<kit::ImageView> imageView_;
  kit::Weak<kit::ImageView> view_;
  kit::Weak<VelaStickerLabelView> textSticker_;
  bool visible_ = false;
  int32_t transparency_ = 0;
  std::string layerAnimationName_;
  double layerAnimationDelay_ = 0;
  double layerAnimationDuration_ = 0;
  kit::Rect layerBounds_;
  kit::Rect layerFrame_;
  kit::Point layerCenter_;
  kit::AffineTransform layerTransform_{0, 0, 0, 0, 0, 0};  // zero, not the identity, until set
  kit::Rect layerBoundsTxt_;
  kit::Rect layerFrameTxt_;
  kit::Point layerCenterTxt_;
  kit::AffineTransform layerTransformTxt_{0, 0, 0, 0, 0, 0};
  std::string videoUrl_;
  double videoDuration_ = 0;
};

}  // namespace quillmark
