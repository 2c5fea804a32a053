/*
 * Places text stickers over an image and keeps one of them, currentlyEditingLabel_, as the target
 * of every text attribute call. Stickers report back through the delegate methods, which move that
 * pointer when a sticker shows its handles or starts editing and clear it when handles are hidden.
 * The getters and setters go through editingTextView, so without a current sticker the getters
 * return nullopt and the setters do nothing. addLabel, endEditing and the outside tap share the
 * same pointer. The view must be owned by a shared pointer before addLabel or
 * tapOutsideGestureRecognizer is called, because both use shared_from_this.
 */
#include "Quillmark/canvas/VelaStickerImageView.h"

#include <random>

#include "kit/ui/Renderer.h"

namespace quillmark {

using kit::Ref;

namespace {
// Fallback for when setRandomSource has set nothing. The engine is seeded once, on the first call,
// and shared by all views.
uint32_t systemRandom() {
  static std::mt19937 engine{std::random_device{}()};
  return uint32_t(engine());
}
// Starting size only: addLabel fits the sticker to its text afterwards. Both sides are above the
// 25 minimum of initWithFrame, so neither is raised.
constexpr double kNewStickerWidth = 60;
constexpr double kNewStickerHeight = 50;
}  // namespace

VelaStickerImageView::VelaStickerImageView() : VelaStickerImageView(kit::Rect{}) {}

VelaStickerImageView::VelaStickerImageView(const kit::Rect& frame) : kit::ImageView(frame) {
  setUserInteractionEnabled(true);
}

const Ref<kit::TapGestureRecognizer>& VelaStickerImageView::tapOutsideGestureRecognizer() {
  if (!tapOutside_) {
    // The view owns the recogniser and the recogniser owns this callback, so a strong capture
    // would keep the view alive for good.
    kit::Weak<VelaStickerImageView> weak =
        std::static_pointer_cast<VelaStickerImageView>(std::static_pointer_cast<kit::View>(shared_from_this()));
    tapOutside_ = std::make_shared<kit::TapGestureRecognizer>([weak](kit::GestureRecognizer&) {
      if (auto s = weak.lock()) s->tapOutside();
    });
    tapOutside_->setDelegate(std::static_pointer_cast<kit::GestureRecognizerDelegate>(
        std::static_pointer_cast<VelaStickerImageView>(std::static_pointer_cast<kit::View>(shared_from_this()))));
  }
  return tapOutside_;
}

void VelaStickerImageView::endEditing(VelaStickerLabelView& label) {
  label.refreshHandlesAndBorder();
  if (auto d = label.delegate(); d && d->respondsTo(DidEndEditing)) d->labelViewDidEndEditing(label);
}

// Puts the new sticker's origin up to 19 points left of and above the middle of the view, so that
// stickers added in a row rarely cover each other exactly. In 300 by 200 bounds, draws of 5 and 12
// give the origin (145, 88).
void VelaStickerImageView::addLabel() {
  if (auto current = currentlyEditingLabel_) endEditing(*current);
  auto next = [this] { return (random_ ? random_() : systemRandom()) % 20; };
  // Two separate statements fix the order of the draws, x before y, so a set random source gives
  // repeatable places.
  const double r1 = next();
  const double r2 = next();
  const kit::Rect b = bounds();
  auto sticker = VelaStickerLabelView::initWithFrame(
      kit::Rect(b.midX() - r1, b.midY() - r2, kNewStickerWidth, kNewStickerHeight));
  auto me = std::static_pointer_cast<VelaStickerImageView>(std::static_pointer_cast<kit::View>(shared_from_this()));
  sticker->setDelegate(std::static_pointer_cast<VelaStickerLabelViewDelegate>(me));
  // Set-up has switched the shadow on, so it has to be switched off after the sticker is made.
  sticker->setShowsContentShadow(false);
  sticker->setBorderColor(kit::Color::whiteColor());
  if (auto tv = sticker->labelTextView()) tv->setFontName("Baskerville-BoldItalic");
  addSubview(sticker);
  // Making a sticker sends no DidShowEditingHandles, so the pointer is set by hand. The fit below
  // runs after the font change, so it measures the new font.
  currentlyEditingLabel_ = sticker;
  if (auto tv = sticker->labelTextView()) adjustsWidthToFillItsContens(*sticker, *tv);
  labels_.push_back(sticker);
  addGestureRecognizer(tapOutsideGestureRecognizer());
}

Ref<kit::Image> VelaStickerImageView::renderTextOnView(kit::View& view) {
  return kit::renderViewToImage(view, 0, true);
}

// Matches the picture's longer side to the same side of the superview and derives the other from
// the aspect ratio. A 400 by 200 picture in a 300 by 500 superview gives 300 by 150; a 200 by 400
// one gives 250 by 500. A square picture takes the height branch.
void VelaStickerImageView::limitImageViewToSuperview() {
  auto super = superview();
  auto picture = image();
  if (!super || !picture) return;
  const kit::Size size = picture->size();
  // A zero height would make the division below meaningless.
  if (size.width <= 0 || size.height <= 0) return;
  const double aspect = size.width / size.height;
  kit::Rect b = bounds();
  const kit::Rect sb = super->bounds();
  if (size.width > size.height) {
    b.size.width = sb.width();
    b.size.height = sb.width() / aspect;
  } else {
    b.size.height = sb.height();
    b.size.width = aspect * sb.height();
  }
  setBounds(b);
}

void VelaStickerImageView::tapOutside() {
  // The local copy keeps the sticker alive even if a delegate call resets currentlyEditingLabel_.
  if (auto current = currentlyEditingLabel_) endEditing(*current);
}

// ---- sticker delegate ----

unsigned VelaStickerImageView::implementedLabelViewMessages() const {
  // TextChanged and SetUpResizeButtonsAndView, which stickers also send, are left out of this
  // mask.
  return DidClose | DidShowEditingHandles | DidHideEditingHandles | DidStartEditing | DidBeginEditing |
         DidChangeEditing | DidEndEditing | DidSelected;
}

void VelaStickerImageView::labelViewDidShowEditingHandles(VelaStickerLabelView& label) {
  currentlyEditingLabel_ = label.selfSticker();
}

void VelaStickerImageView::labelViewDidStartEditing(VelaStickerLabelView& label) {
  currentlyEditingLabel_ = label.selfSticker();
}

void VelaStickerImageView::labelViewDidHideEditingHandles(VelaStickerLabelView&) { currentlyEditingLabel_.reset(); }

void VelaStickerImageView::labelViewDidSelected(VelaStickerLabelView& label) {
  // Copy: ending editing may lead a delegate to change the list.
  const auto all = labels_;
  for (const auto& other : all)
    if (other) endEditing(*other);
  // Comes after the loop, which also ends editing on the chosen sticker. Its DidShowEditingHandles
  // message then makes this sticker the current one.
  label.showEditingHandles();
}

// ---- forwarding ----

Ref<VelaAttributedTextView> VelaStickerImageView::editingTextView() const {
  return currentlyEditingLabel_ ? currentlyEditingLabel_->labelTextView() : nullptr;
}

std::optional<std::string> VelaStickerImageView::fontName() const {
  if (auto tv = editingTextView()) return tv->fontName();
  return std::nullopt;
}

void VelaStickerImageView::setFontName(std::optional<std::string> name) {
  auto tv = editingTextView();
  if (!tv || !name) return;
  tv->setFontName(*name);
  // A new font changes the text's measurements, so the sticker is fitted again; setLineSpacing
  // does the same.
  adjustsWidthToFillItsContens(*currentlyEditingLabel_, *tv);
}

std::optional<kit::Color> VelaStickerImageView::textColor() const {
  if (auto tv = editingTextView()) return tv->foregroundColor();
  return std::nullopt;
}

void VelaStickerImageView::setTextColor(std::optional<kit::Color> c) {
  // nullopt is passed on to the text view here, while the setters for font name, alpha, alignment
  // and line spacing ignore it.
  if (auto tv = editingTextView()) tv->setForegroundColor(c);
}

std::optional<double> VelaStickerImageView::textAlpha() const {
  if (auto tv = editingTextView()) return tv->textAlpha();
  return std::nullopt;
}

void VelaStickerImageView::setTextAlpha(std::optional<double> a) {
  if (auto tv = editingTextView(); tv && a) tv->setTextAlpha(*a);
}

std::optional<kit::TextAlignment> VelaStickerImageView::textAlignment() const {
  if (auto tv = editingTextView()) return tv->paragraphStyle()->alignment;
  return std::nullopt;
}

void VelaStickerImageView::setTextAlignment(std::optional<kit::TextAlignment> a) {
  if (auto tv = editingTextView(); tv && a) tv->setAlignment(*a);
}

std::optional<double> VelaStickerImageView::lineSpacing() const {
  if (auto tv = editingTextView()) return tv->paragraphStyle()->lineSpacing;
  return std::nullopt;
}

void VelaStickerImageView::setLineSpacing(std::optional<double> s) {
  auto tv = editingTextView();
  if (!tv || !s) return;
  tv->setLineSpacing(*s);
  adjustsWidthToFillItsContens(*currentlyEditingLabel_, *tv);
}

std::optional<kit::Color> VelaStickerImageView::textBackgroundColor() const {
  if (auto tv = editingTextView()) return tv->textBackgroundColor();
  return std::nullopt;
}

void VelaStickerImageView::setTextBackgroundColor(std::optional<kit::Color> c) {
  if (auto tv = editingTextView()) tv->setTextBackgroundColor(c);
}

std::optional<double> VelaStickerImageView::textBackgroundAlpha() const {
  if (auto tv = editingTextView()) return tv->textBackgroundAlpha();
  return std::nullopt;
}

void VelaStickerImageView::setTextBackgroundAlpha(std::optional<double> a) {
  if (auto tv = editingTextView()) tv->setTextBackgroundAlpha(a);
}

std::optional<kit::Size> VelaStickerImageView::textShadowOffset() const {
  auto tv = editingTextView();
  // A text without a shadow reads the same as no current sticker: nullopt in both cases.
  if (!tv || !tv->shadow()) return std::nullopt;
  return tv->shadow()->shadowOffset;
}

void VelaStickerImageView::setTextShadowOffset(std::optional<kit::Size> offset) {
  if (auto tv = editingTextView()) tv->setTextShadowOffset(offset);
}

std::optional<kit::Color> VelaStickerImageView::textShadowColor() const {
  auto tv = editingTextView();
  if (!tv || !tv->shadow()) return std::nullopt;
  return tv->shadow()->shadowColor;
}

void VelaStickerImageView::setTextShadowColor(std::optional<kit::Color> c) {
  if (auto tv = editingTextView()) tv->setTextShadowColor(c);
}

std::optional<double> VelaStickerImageView::textShadowBlur() const {
  auto tv = editingTextView();
  if (!tv || !tv->shadow()) return std::nullopt;
  return tv->shadow()->shadowBlurRadius;
}

void VelaStickerImageView::setTextShadowBlur(std::optional<double> blur) {
  if (auto tv = editingTextView()) tv->setTextShadowBlur(blur);
}

}  // namespace quillmark
