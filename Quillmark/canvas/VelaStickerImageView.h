#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/ui/ImageView.h"
#include "kit/ui/TapGestureRecognizer.h"
#include "Quillmark/canvas/VelaFontFitting.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"
#include "Quillmark/canvas/VelaStickerLabelViewDelegate.h"

namespace quillmark {

// An image view that hosts text stickers over its image: it adds stickers, tracks the one
// being edited, ends editing on a tap outside the stickers and forwards text attributes to
// the sticker being edited. It is the delegate of the stickers it makes.
class VelaStickerImageView : public kit::ImageView,
                             public VelaStickerLabelViewDelegate,
                             public kit::GestureRecognizerDelegate,
                             public adjustFontSizeToFillRectProtocol {
 public:
  // Declared with the view; no operation uses it.
  enum class textShadowPropterties { offSet, color, blurRadius };

  VelaStickerImageView();
  explicit VelaStickerImageView(const kit::Rect& frame);
  static kit::Ref<VelaStickerImageView> init() { return std::make_shared<VelaStickerImageView>(); }
  static kit::Ref<VelaStickerImageView> initWithFrame(const kit::Rect& frame) {
    return std::make_shared<VelaStickerImageView>(frame);
  }

  // ---- stored properties ----
  const kit::Ref<VelaStickerLabelView>& currentlyEditingLabel() const { return currentlyEditingLabel_; }
  void setCurrentlyEditingLabel(kit::Ref<VelaStickerLabelView> l) { currentlyEditingLabel_ = std::move(l); }
  std::vector<kit::Ref<VelaStickerLabelView>>& labels() { return labels_; }
  const kit::Ref<kit::View>& renderedView() const { return renderedView_; }
  void setRenderedView(kit::Ref<kit::View> v) { renderedView_ = std::move(v); }
  const kit::Ref<kit::TapGestureRecognizer>& tapOutsideGestureRecognizer();

  // The source of the 32-bit random numbers that place new stickers.
  void setRandomSource(std::function<uint32_t()> source) { random_ = std::move(source); }

  // ---- forwarding to the text view of the sticker being edited ----
  std::optional<std::string> fontName() const;
  void setFontName(std::optional<std::string> name);
  std::optional<kit::Color> textColor() const;
  void setTextColor(std::optional<kit::Color> c);
  std::optional<double> textAlpha() const;
  void setTextAlpha(std::optional<double> a);
  std::optional<kit::TextAlignment> textAlignment() const;
  void setTextAlignment(std::optional<kit::TextAlignment> a);
  std::optional<double> lineSpacing() const;
  void setLineSpacing(std::optional<double> s);
  std::optional<kit::Color> textBackgroundColor() const;
  void setTextBackgroundColor(std::optional<kit::Color> c);
  std::optional<double> textBackgroundAlpha() const;
  void setTextBackgroundAlpha(std::optional<double> a);
  std::optional<kit::Size> textShadowOffset() const;
  void setTextShadowOffset(std::optional<kit::Size> offset);
  std::optional<kit::Color> textShadowColor() const;
  void setTextShadowColor(std::optional<kit::Color> c);
  std::optional<double> textShadowBlur() const;
  void setTextShadowBlur(std::optional<double> blur);

  // ---- operations ----
  void addLabel();
  // The view drawn into a new opaque image of its bounds size at the screen's scale.
  kit::Ref<kit::Image> renderTextOnView(kit::View& view);
  void limitImageViewToSuperview();
  void tapOutside();

  // ---- sticker delegate ----
  unsigned implementedLabelViewMessages() const override;
  void labelViewDidClose(VelaStickerLabelView&) override {}
  void labelViewDidBeginEditing(VelaStickerLabelView&) override {}
  void labelViewDidChangeEditing(VelaStickerLabelView&) override {}
  void labelViewDidEndEditing(VelaStickerLabelView&) override {}
  void labelViewDidShowEditingHandles(VelaStickerLabelView& label) override;
  void labelViewDidStartEditing(VelaStickerLabelView& label) override;
  void labelViewDidHideEditingHandles(VelaStickerLabelView& label) override;
  void labelViewDidSelected(VelaStickerLabelView& label) override;

 private:
  kit::Ref<VelaAttributedTextView> editingTextView() const;
  static void endEditing(VelaStickerLabelView& label);

  kit::Ref<VelaStickerLabelView> currentlyEditingLabel_;
  std::vector<kit::Ref<VelaStickerLabelView>> labels_;
  kit::Ref<kit::View> renderedView_;
  kit::Ref<kit::TapGestureRecognizer> tapOutside_;
  std::function<uint32_t()> random_;
};

}  // namespace quillmark
