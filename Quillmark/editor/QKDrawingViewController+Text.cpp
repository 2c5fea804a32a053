// The text tool: text stickers over "Text" layers, and the bottom text panel that styles the
// sticker being edited (font, colour, alignment, underline, outline, shadow, transparency).
#include <algorithm>
#include <cmath>
#include <map>

#include "Quillmark/canvas/QKEditorRanges.h"
#include "Quillmark/canvas/OrvelDrawingView.h"
#include "Quillmark/canvas/QKDrawingLayer.h"
#include "Quillmark/canvas/QKToolSettings.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"
#include "Quillmark/canvas/VelaStickerLabelView.h"
#include "Quillmark/editor/QKDrawingViewController.h"
#include "Quillmark/panels/QKValueStepper.h"
#include "Quillmark/panels/QuorinFontPickerView.h"
#include "Quillmark/panels/SwatchColorPicker.h"
#include "kit/components/ValueBubbleSlider.h"
#include "kit/foundation/Log.h"
#include "kit/graphics/Font.h"
#include "kit/graphics/ImageNamed.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/Screen.h"
#include "kit/ui/Window.h"

namespace quillmark {

namespace {

// Tint of the mode button in use; the other mode buttons get kInactiveTint. setModeTints picks
// between the two.
constexpr const char* kActiveTint = "#13beec";
constexpr const char* kInactiveTint = "#ffffff";

// Runs fn on the editor after a wait. The panel, the mode or the edited sticker can change during
// that wait, so the blocks passed here test the state they depend on again before they act.
void textLater(const kit::Ref<QKDrawingViewController>& editor, double seconds,
           std::function<void(QKDrawingViewController&)> fn) {
  kit::performAfterDelay<QKDrawingViewController>(editor, seconds, std::move(fn));
}

// The button pictures are swapped on every style read; each is decoded once.
kit::Ref<kit::Image> buttonImage(const std::string& name) {
  // The cache lives as long as the program and has no lock, so calls must come from one thread.
  // Whatever imageNamed gives is kept, so a name is looked up once whatever the result.
  static std::map<std::string, kit::Ref<kit::Image>> cache;
  auto it = cache.find(name);
  if (it == cache.end()) it = cache.emplace(name, kit::imageNamed(name)).first;
  return it->second;
}

// Swaps three pictures together, so a group of buttons such as the alignment row never shows two
// choices as active. A null button is skipped.
void setImages(const kit::Ref<kit::Button>& a, const char* ia, const kit::Ref<kit::Button>& b, const char* ib,
               const kit::Ref<kit::Button>& c, const char* ic) {
  if (a) a->setImage(buttonImage(ia));
  if (b) b->setImage(buttonImage(ib));
  if (c) c->setImage(buttonImage(ic));
}

// Null views are skipped, so callers can list controls that may not have been created yet.
void setHidden(std::initializer_list<kit::Ref<kit::View>> views, bool hidden) {
  for (const auto& v : views)
    if (v) v->setHidden(hidden);
}

// The alignment goes into the text's own paragraph style, so it survives every re-application
// of the text's attributes (typing, a new colour) and is the one the project saves. True when
// the alignment changed.
bool applyAlignment(VelaAttributedTextView& tv, kit::TextAlignment a) {
  // The old alignment has to be read before the two writes below, or the comparison would find no
  // difference and an edit would go unmarked.
  const bool changed = tv.alignment() != a;
  tv.setAlignment(a);
  tv.setTextAlignment(a);
  return changed;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up (from viewDidLoad): the font strip, the stepper and the panel's actions.

void QKDrawingViewController::setUpTextTool() {
  // Builds the controls the text tool makes in code and wires the panel's controls to their
  // actions. The panel, its navigation bar, the sliders and the buttons must already exist, since
  // they are used here without a null check.
  auto root = view();
  auto self = editorSelf();
  const double Ws = kit::Screen::main().bounds().width();
  fontPickerView_ = QuorinFontPickerView::create(kit::Rect(0, 0, Ws, 40));
  fontPickerView_->setSizeComponentHidden(true);
  fontPickerView_->setDelegate(std::static_pointer_cast<QuorinFontPickerViewDelegate>(self));
  root->addSubview(fontPickerView_);
  // The strip stays hidden until enableTextSettingsInteraction, a mode change or a tapped sticker
  // shows it.
  fontPickerView_->setHidden(true);
  // The line sits under the strip, in the same view.
  if (fontPickerLine_) root->addSubview(fontPickerLine_);

  // Transparency in percent for the mode's colour: text, shadow or outline.
  const double navH = textBlackOverviewNavBar_->frame().height();
  auto stepper = QKValueStepper::create(kit::Rect(0, 0, 141, 29));
  stepper->setMinimumValue(0);
  stepper->setMaximumValue(100);
  stepper->setStepValue(10);
  stepper->setValue(100);
  stepper->setTintColor(kit::Color::whiteColor());
  // Puts the stepper's right edge 8 points inside the panel, halfway down the navigation bar. With
  // a 375-point panel and a 141-point stepper the centre is at x = 375 - 70.5 - 8 = 296.5.
  stepper->setCenter({textBlackOverview_->frame().width() - stepper->frame().width() / 2 - 8, navH / 2});
  stepper->setHidden(true);
  textBlackOverview_->addSubview(stepper);
  textTransparencyStepper_ = stepper;

  // This is the Title range, where the slider is the text's alpha. The other modes raise the
  // maximum to 10 when they take the slider over.
  textSlider_->setMinimumValue(0);
  textSlider_->setMaximumValue(1);
  textSlider_->setValue(1);
  // Offsets are in the sticker's own points; a new sticker is drawn at about a third of them,
  // so the range reaches a shadow that shows at any zoom.
  for (auto& s : {offsetXSlider_, offsetYSlider_}) {
    s->setMinimumValue(-QKEditorRanges::kMaxShadowOffset);
    s->setMaximumValue(QKEditorRanges::kMaxShadowOffset);
    s->setValue(0);
  }

  // The handlers below are stored in controls that the editor's views hold. They capture the
  // editor weakly, so that a control does not keep its own editor alive, and do nothing once it is
  // gone.
  kit::Weak<QKDrawingViewController> weak = self;
  auto tap = [weak](void (QKDrawingViewController::*action)()) {
    return [weak, action](kit::Control&) {
      if (auto e = weak.lock()) ((*e).*action)();
    };
  };
  // Same as tap, but for actions that take a sender; the control itself is passed on as the
  // responder.
  auto tapSender = [weak](void (QKDrawingViewController::*action)(const kit::Ref<kit::Responder>&)) {
    return [weak, action](kit::Control& c) {
      if (auto e = weak.lock()) ((*e).*action)(std::static_pointer_cast<kit::Responder>(c.shared_from_this()));
    };
  };
  // One wrapper serves sliders and the stepper alike. The control's real type decides where the
  // value is read from, and a control of another type is ignored.
  auto slide = [weak](void (QKDrawingViewController::*action)(double)) {
    return [weak, action](kit::Control& c) {
      auto e = weak.lock();
      if (!e) return;
      if (auto s = dynamic_cast<kit::Slider*>(&c)) ((*e).*action)(s->value());
      else if (auto st = dynamic_cast<QKValueStepper*>(&c)) ((*e).*action)(st->value());
    };
  };
  const auto up = kit::ControlEventTouchUpInside;
  textButtonAdd_->addTarget(this, tap(&QKDrawingViewController::textButtonAddAction), up);
  titleEditButton_->addTarget(this, tap(&QKDrawingViewController::seUpforTitleEditing), up);
  shadowEditButton_->addTarget(this, tap(&QKDrawingViewController::seUpForShadowEditing), up);
  strokeEditButton_->addTarget(this, tap(&QKDrawingViewController::seUpforStrokeEditing), up);
  textButtonAlignLeft_->addTarget(this, tapSender(&QKDrawingViewController::setTextAlignLeft), up);
  textButtonAlignCenter_->addTarget(this, tapSender(&QKDrawingViewController::setTextAlignCenter), up);
  textButtonAlignRight_->addTarget(this, tapSender(&QKDrawingViewController::setTextAlignRight), up);
  underlineNone_->addTarget(this, tap(&QKDrawingViewController::setUnderlineStyleNone), up);
  underlineSingle_->addTarget(this, tap(&QKDrawingViewController::setUnderlineStyleSingle), up);
  underlineDouble_->addTarget(this, tap(&QKDrawingViewController::setUnderlineStyleDouble), up);
  const auto changed = kit::ControlEventValueChanged;
  textSlider_->addTarget(this, slide(&QKDrawingViewController::tekstSliderChanged), changed);
  offsetXSlider_->addTarget(this, slide(&QKDrawingViewController::offsetWidthSliderChanged), changed);
  offsetYSlider_->addTarget(this, slide(&QKDrawingViewController::offsetHeightSliderChanged), changed);
  stepper->addTarget(this, slide(&QKDrawingViewController::stepperValueChanged), changed);
}

// ---------------------------------------------------------------------------------------------
// Opening and closing the panel

void QKDrawingViewController::showEmojiTextTool(const kit::Ref<kit::Responder>&) {
  // Opens the panel, or closes it when it is already open, so a caller that only wants it open
  // must test activeTabName_ first. It starts in Title mode, and whether a sticker is being edited
  // decides if the style controls come in or go away.
  if (!textBlackOverview_ || isClearingCash_) return;
  if (!textBlackOverview_->isHidden()) closeResizeOptions();
  if (activeTabName_ == "Text") {
    closeAllViews();
    return;
  }
  player_.reset();
  setHidden({fontPickerView_, fontPickerLine_, textSlider_, textSliderLabel_}, true);
  // Another panel has to leave first. The call repeats itself after 0.25 s, just longer than the
  // 0.24 s slide in closeTextPanel. If one of the flags is still set by then, this branch runs
  // again.
  if (isChildViewShowing_ || isRightTabsShowing_) {
    closeAllViews();
    textLater(editorSelf(), 0.25, [](QKDrawingViewController& e) { e.showEmojiTextTool(nullptr); });
    return;
  }
  isRightTabsShowing_ = true;
  activeTabTitle_ = "Text Options";
  textButtonAdd_->setHidden(false);
  if (auto iv = activeImageView()) iv->setUserInteractionEnabled(false);
  activeTabName_ = "Text";
  menuName_ = "Text";
  auto panel = textBlackOverview_;
  panel->setHidden(false);
  view()->bringSubviewToFront(panel);
  textBlackOverviewNavTitle_->setText("Text");

  // The panel is first pushed down by a full view height and then animated home, so it rises from
  // below the screen. The target is the stored home, not the present centre, so an earlier move
  // cannot shift where it ends up.
  const kit::Point home = tempTextBlackOverviewCenter_;
  textButtonAdd_->setCenter(home);
  panel->setCenter({panel->center().x, panel->center().y + view()->frame().height()});
  kit::View::animate(0.2, [panel, home] { panel->setCenter(home); });

  setTitleModeTints();
  // At most one of the three mode flags is set at a time. The slider, the stepper and the colour
  // strip read them to decide which attribute they write.
  titleEditingActive_ = true;
  shadowEditingActive_ = false;
  strokeEditingActive_ = false;
  if (currentlyEditingLabel()) {
    enableTextSettingsInteraction(true);
  } else {
    // With no sticker there is nothing to style, so the controls are sent away. The 0.3 s wait
    // lets the panel's 0.2 s rise finish first.
    textLater(editorSelf(), 0.3, [](QKDrawingViewController& e) { e.enableTextSettingsInteraction(false); });
  }
  view()->bringSubviewToFront(fontPickerView_);
  view()->bringSubviewToFront(fontPickerLine_);
}

// Slides the panel down and then resets everything the text tool changed. Without animation the
// same two steps run at once and in the same order, so both ways end in the same state.
void QKDrawingViewController::closeTextPanel(bool animated) {
  auto panel = textBlackOverview_;
  if (!panel) return;
  const double drop = view()->frame().height();
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  auto slide = [weak, panel, drop] {
    auto e = weak.lock();
    if (!e) return;
    e->setTitleModeTints();
    // Back to Title mode, the one showEmojiTextTool also starts in, so no outline or shadow mode
    // outlives the panel.
    e->titleEditingActive_ = true;
    e->shadowEditingActive_ = false;
    e->strokeEditingActive_ = false;
    panel->setCenter({panel->center().x, panel->center().y + drop});
  };
  auto done = [weak](bool) {
    auto e = weak.lock();
    if (!e || !e->textBlackOverview_) return;
    // An x of 0 means the home was never recorded (see checkCenterTextValues). Moving the strip
    // there would put it in the corner.
    if (e->fontPickerView_ && e->tempFontPickerCenter_.x != 0) e->fontPickerView_->setCenter(e->tempFontPickerCenter_);
    // The line is placed after the strip because its position is worked out from the strip's
    // frame.
    if (e->fontPickerLine_ && e->fontPickerView_) e->fontPickerLine_->setCenter(e->fontStripLineCenter());
    e->isRightTabsShowing_ = false;
    // The panel is shared with the export menu, which may open next: none of these stay.
    e->hideTextStyleControls();
    setHidden({e->textBlackOverview_, e->textButtonAdd_}, true);
    e->activeTabTitle_.clear();
    e->activeTabName_.clear();
    // This also raises textControlsGeneration_, so a show of the controls still waiting out its
    // 0.2 s finds itself out of date and does not bring them back onto a closed panel.
    e->enableTextSettingsInteraction(false);
  };
  if (animated) {
    kit::View::animate(0.24, slide, done);
  } else {
    slide();
    done(true);
  }
}

// Tints the given button as active and the others as inactive. With a null active button, all
// three become inactive.
void QKDrawingViewController::setModeTints(const kit::Button* active) {
  for (auto& b : {titleEditButton_, shadowEditButton_, strokeEditButton_})
    if (b) b->setTintColor(getUIColorObjectFromHexStringAlpha(b.get() == active ? kActiveTint : kInactiveTint, 1));
}

void QKDrawingViewController::setTitleModeTints() { setModeTints(titleEditButton_.get()); }

void QKDrawingViewController::animateModeTints(const kit::Button* active) {
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  // The captured button pointer is only compared with the buttons the editor holds and is never
  // dereferenced.
  kit::View::animate(0.6, [weak, active] {
    if (auto e = weak.lock()) e->setModeTints(active);
  });
}

// ---------------------------------------------------------------------------------------------
// Home positions and showing the controls

void QKDrawingViewController::checkCenterTextValues(const kit::Ref<QKDrawingViewController>&) {
  // Records the resting places of the controls, before the slide animations move them. Each is
  // taken once: x == 0 stands for "not recorded yet", so later calls leave the stored homes alone
  // even while a control is off screen.
  if (!isViewLoaded() || !textBlackOverview_) return;
  if (pickerView_ && tempColorPickerCenter_.x == 0) tempColorPickerCenter_ = pickerView_->center();
  if (tempFontPickerCenter_.x == 0) {
    const kit::Rect f = view()->frame();
    // The strip's home is computed, not read from the view. In a view 800 points high on a phone,
    // y is 800 - 70 = 730, and a bottom inset of 34 lifts it by half of that to 713.
    double y = f.height() - (isPad() ? 95 : 70);
    if (const double inset = keyWindowBottomInset(); inset != 0) y -= inset / 2;
    tempFontPickerCenter_ = {f.width() / 2, y};
  }
  if (tempOffsetXSliderCenter_.x == 0) tempOffsetXSliderCenter_ = offsetXSlider_->center();
  if (tempOffsetYSliderCenter_.x == 0) tempOffsetYSliderCenter_ = offsetYSlider_->center();
  if (tempOffsetXSliderLabelCenter_.x == 0) tempOffsetXSliderLabelCenter_ = offsetXSliderLabel_->center();
  if (tempOffsetYSliderLabelCenter_.x == 0) tempOffsetYSliderLabelCenter_ = offsetYSliderLabel_->center();
}

kit::Point QKDrawingViewController::fontStripLineCenter() const {
  // Follows wherever the strip is now, so it must be called after each move of the strip. A
  // 40-point strip centred at y = 713 starts at 693, which puts the line at 693 + 40 - 5 = 728.
  const kit::Rect f = fontPickerView_->frame();
  return {fontPickerView_->center().x, f.y() + f.height() - 5};
}

kit::Point QKDrawingViewController::textAddButtonWorkingCenter() const {
  // Place of the add button while the style controls are shown: just under the navigation bar.
  // With a bar and a button both 44 points high on a phone, y is 22 + 5 + 44 = 71.
  const double h = textButtonAdd_->frame().height();
  return {tempTextBlackOverviewCenter_.x, h / 2 + (isPad() ? 10 : 5) + textBlackOverviewNavBar_->frame().height()};
}

void QKDrawingViewController::enableTextSettingsInteraction(bool enabled) {
  // Brings the style controls in or sends them away. Both directions take time, so each call draws
  // a new number from textControlsGeneration_, and its delayed part acts only if no later call has
  // drawn another.
  if (!textBlackOverview_ || !fontPickerView_ || isClearingCash_) return;
  // The homes must be known before anything moves, because both branches below start by moving
  // controls off screen.
  checkCenterTextValues(editorSelf());
  if (enabled) {
    // A request to show the controls while another tab is open is dropped before it takes a
    // number, so it does not disturb a hide that is under way.
    if (activeTabName_ != "Text") return;
    const uint64_t generation = ++textControlsGeneration_;
    // The controls are moved off screen before they are unhidden, so they slide in from outside
    // and do not flash up in place first.
    moveTextOptionsOutsideView();
    fontPickerView_->makeFontList();
    setHidden({pickerView_, fontPickerView_, fontPickerLine_, textSlider_, textTransparencyStepper_}, false);
    textLater(editorSelf(), 0.2, [generation](QKDrawingViewController& e) {
      if (generation != e.textControlsGeneration_ || !e.textBlackOverview_) return;
      setHidden({e.textButtonAlignLeft_, e.textButtonAlignCenter_, e.textButtonAlignRight_, e.titleEditButton_,
                 e.shadowEditButton_, e.strokeEditButton_},
                false);
      // Slides the strips home and fills all the controls from the edited sticker.
      e.centerTextOptions();
    });
    return;
  }
  const uint64_t generation = ++textControlsGeneration_;
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::View::animate(
      0.3,
      [weak] {
        auto e = weak.lock();
        if (!e || !e->textButtonAdd_) return;
        // Without style controls the add button goes back to its resting place;
        // textAddButtonWorkingCenter is for when they are shown.
        e->textButtonAdd_->setCenter(e->tempButtonTxtAddCenter_);
        e->moveTextOptionsOutsideView();
      },
      [weak, generation](bool) {
        auto e = weak.lock();
        // A show that came after this hide keeps its controls.
        if (!e || !e->textBlackOverview_ || generation != e->textControlsGeneration_) return;
        e->hideTextStyleControls();
      });
}

void QKDrawingViewController::hideTextStyleControls() {
  // Hides the controls of all three modes, whichever one is in use. The add button is not among
  // them; closeTextPanel hides it separately.
  setHidden({pickerView_, fontPickerView_, fontPickerLine_, textSlider_, textSliderLabel_, textTransparencyStepper_,
             textButtonAlignLeft_, textButtonAlignCenter_, textButtonAlignRight_, titleEditButton_, shadowEditButton_,
             strokeEditButton_, underlineNone_, underlineSingle_, underlineDouble_, offsetXSlider_, offsetYSlider_,
             offsetXSliderLabel_, offsetYSliderLabel_},
            true);
}

void QKDrawingViewController::moveTextOptionsOutsideView() {
  // Parks the font and colour strips to the left and the shadow offset controls to the right. This
  // changes positions only; hiding is up to the caller.
  if (!fontPickerView_) return;
  const kit::Point home = tempFontPickerCenter_;
  // Computed from the stored home, so a second call before the strip has come back leaves it in
  // the same place: a home x of 187.5 gives -187.5 each time.
  fontPickerView_->setCenter({-home.x, home.y});
  fontPickerLine_->setCenter(fontStripLineCenter());
  // The colour strip is moved only when it stands exactly at its home. One that is already parked
  // or on its way stays where it is.
  if (pickerView_ && pickerView_->center().x == tempColorPickerCenter_.x)
    pickerView_->setCenter({-tempColorPickerCenter_.x, pickerView_->center().y});
  const double sw = kit::Screen::main().bounds().width();
  for (kit::Ref<kit::View> v : {kit::Ref<kit::View>(offsetXSlider_), kit::Ref<kit::View>(offsetYSlider_),
                                kit::Ref<kit::View>(offsetXSliderLabel_), kit::Ref<kit::View>(offsetYSliderLabel_)})
    v->setCenter({v->center().x + sw, v->center().y});
  // The offset controls were moved relative to where they stood, so repeated calls would push them
  // further and further. Setting the stored homes after a second undoes any number of such moves.
  textLater(editorSelf(), 1.0, [](QKDrawingViewController& e) {
    if (!e.textBlackOverview_) return;
    e.offsetXSlider_->setCenter(e.tempOffsetXSliderCenter_);
    e.offsetYSlider_->setCenter(e.tempOffsetYSliderCenter_);
    e.offsetXSliderLabel_->setCenter(e.tempOffsetXSliderLabelCenter_);
    e.offsetYSliderLabel_->setCenter(e.tempOffsetYSliderLabelCenter_);
  });
}

void QKDrawingViewController::centerTextOptions() {
  // Second half of showing the controls: what moveTextOptionsOutsideView parked to the left slides
  // back home.
  kit::Weak<QKDrawingViewController> weak = editorSelf();
  kit::View::animate(0.2, [weak] {
    auto e = weak.lock();
    if (!e || !e->textButtonAdd_ || !e->fontPickerView_) return;
    e->textButtonAdd_->setCenter(e->textAddButtonWorkingCenter());
    e->fontPickerView_->setCenter(e->tempFontPickerCenter_);
    e->fontPickerLine_->setCenter(e->fontStripLineCenter());
    if (e->pickerView_) e->pickerView_->setCenter(e->tempColorPickerCenter_);
  });
  // Runs at once, not after the animation, so the controls already show the sticker's values while
  // they slide in.
  setUpTextToolPickersValues();
}

// ---------------------------------------------------------------------------------------------
// Reading the edited sticker into the controls

void QKDrawingViewController::reapplyAlignment() {
  // Writes the text's own alignment back to it. Callers use this after changing other attributes.
  // Since the value stays the same, the result is ignored and the project is not marked as
  // changed.
  if (auto sticker = currentlyEditingLabel())
    if (auto tv = sticker->labelTextView()) applyAlignment(*tv, tv->alignment());
}

// Selects the cell of a sticker's colour in the strip. The remembered colour and index come first,
// because the index also holds what a search cannot find, such as -1 for no cell, or which of two
// equal swatches was picked.
void QKDrawingViewController::selectSwatchForColor(const std::optional<kit::Color>& color,
                                                   const kit::Color& remembered, int64_t index) {
  if (!pickerView_ || !color) return;
  if (*color == remembered) {
    pickerView_->selectCellAtIndex(index);
    reapplyAlignment();
    return;
  }
  const std::vector<kit::Color> colors = pickerView_->colors();
  // The search runs from the end and does not stop at a match, so of several equal swatches the
  // lowest index is selected last and stays. A colour that is not in the strip leaves the
  // selection as it was.
  for (int64_t i = int64_t(colors.size()) - 1; i >= 0; --i) {
    if (colors[size_t(i)] != *color) continue;
    pickerView_->selectCellAtIndex(i);
    reapplyAlignment();
  }
}

void QKDrawingViewController::setUpTextToolPickersValues() {
  // Copies the edited sticker's style into the controls. Without a sticker only the font strip is
  // set, to the default font.
  auto sticker = currentlyEditingLabel();
  auto tv = sticker ? sticker->labelTextView() : nullptr;
  if (fontPickerView_)
    if (auto font = kit::Font::named(tv ? tv->fontName() : defaultFontName_, 1)) fontPickerView_->setFont(font);
  if (!tv || !textBlackOverview_) return;

  // The setters are used because they also swap the button pictures. A left-aligned or
  // right-aligned text gets the alignment it already has, so alignText sees no change and does not
  // mark the project.
  switch (int(tv->alignment())) {
    case 0: setTextAlignLeft(nullptr); break;
    case 2: setTextAlignRight(nullptr); break;
    default: setTextAlignCenter(nullptr); break;
  }

  // Single and thick are handled here and not through setUnderlineStyleSingle, which switches
  // between the two: just reading a sticker with style 1 would turn it into 2. None and double
  // have no such switch, so their setters can be called.
  switch (tv->underline()) {
    case 1:
      tv->setUnderline(1);
      defaultUnderlineStyle_ = 1;
      setImages(underlineNone_, "text_underline_none_inactive.png", underlineSingle_, "text_underline_single.png",
                underlineDouble_, "text_underline_double_inactive.png");
      break;
    case 2:
      tv->setUnderline(2);
      defaultUnderlineStyle_ = 2;
      setImages(underlineNone_, "text_underline_none_inactive.png", underlineSingle_, "text_underline_thick.png",
                underlineDouble_, "text_underline_double_inactive.png");
      break;
    case 9: setUnderlineStyleDouble(); break;
    default: setUnderlineStyleNone(); break;
  }

  textBlackOverview_->bringSubviewToFront(offsetXSlider_);
  textBlackOverview_->bringSubviewToFront(offsetYSlider_);
  // Both offset sliders are filled in every mode, not just Shadow, so they are already right when
  // the shadow controls appear.
  offsetXSlider_->setValue(sticker->layer().shadowOffset().width);
  offsetYSlider_->setValue(sticker->layer().shadowOffset().height);

  // The strip shows the colour the current mode edits; its report then gives that same colour
  // back to the same attribute, never the text colour to the outline or the shadow.
  if (shadowEditingActive_) {
    selectSwatchForColor(sticker->layer().shadowColor(), defaultShadowLabelColor_, defaultShadowLabelColorIndex_);
  } else if (strokeEditingActive_) {
    selectSwatchForColor(tv->strokeColor(), defaultStrokeLabelColor_, defaultStrokeLabelColorIndex_);
  } else {
    selectSwatchForColor(tv->foregroundColor(), defaultLabelColor_, defaultLabelColorIndex_);
  }
  showModeValues();
}

// Sets the slider and the stepper to what the mode in use edits. In Title mode both stand for the
// text's alpha: 0.5 puts the slider at 0.5 and the stepper at 50.
void QKDrawingViewController::showModeValues() {
  auto sticker = currentlyEditingLabel();
  auto tv = sticker ? sticker->labelTextView() : nullptr;
  if (!tv) return;
  double percent = 100;
  if (titleEditingActive_) {
    // The maximum is set before the value here and in the branches below, because the ranges
    // differ: a shadow radius of 6 does not fit the 0 to 1 range that Title mode leaves behind.
    textSlider_->setMaximumValue(1);
    textSlider_->setValue(tv->alpha());
    percent = tv->alpha() * 100;
  } else if (shadowEditingActive_) {
    textSlider_->setMaximumValue(10);
    textSlider_->setValue(sticker->layer().shadowRadius());
    // In Shadow mode the two controls show different things: the slider the radius, the stepper
    // the opacity.
    percent = sticker->layer().shadowOpacity() * 100;
  } else if (strokeEditingActive_) {
    textSlider_->setMaximumValue(10);
    textSlider_->setValue(strokeLabelWidth_);
    // The outline's transparency is the alpha of its colour, so 0.4 shows as 40. Without an
    // outline colour the stepper shows 100.
    percent = tv->strokeColor() ? tv->strokeColor()->a * 100 : 100;
  }
  if (textTransparencyStepper_) {
    // Showing a value is not a change of it.
    syncingTextControls_ = true;
    // Rounded because alpha is a fraction that may not come out as a whole percentage when
    // multiplied by 100.
    textTransparencyStepper_->setValue(std::round(percent));
    syncingTextControls_ = false;
  }
}

// ---------------------------------------------------------------------------------------------
// Modes

void QKDrawingViewController::seUpforTitleEditing() {
  // Tapping the mode already in use does nothing, so its controls are not sent away and brought
  // back.
  if (titleEditingActive_) return;
  // Must come before the flags change: dismissTextSegment looks at shadowEditingActive_ to see
  // whether the offset controls have to slide out.
  dismissTextSegment();
  titleEditingActive_ = true;
  shadowEditingActive_ = false;
  strokeEditingActive_ = false;
  // The flags are already switched here, so the colour strip and the stepper show the text colour
  // and alpha before the delayed part runs.
  setUpTextToolPickersValues();
  textLater(editorSelf(), 0.2, [](QKDrawingViewController& e) {
    // A mode chosen meanwhile sets itself up; this one would give it the text colour.
    if (!e.titleEditingActive_ || !e.textBlackOverview_) return;
    // Goes before the unhiding below, because showTextSegment moves the strip to its starting
    // place on the right only while the strip is still hidden.
    e.showTextSegment();
    e.animateModeTints(e.titleEditButton_.get());
    auto sticker = e.currentlyEditingLabel();
    e.textSlider_->setMaximumValue(1);
    if (sticker) {
      e.textSlider_->setValue(sticker->labelTextView()->alpha());
      e.selectSwatchForColor(sticker->labelTextView()->foregroundColor(), e.defaultLabelColor_,
                             e.defaultLabelColorIndex_);
    }
    e.showModeValues();
    // The strip is hidden when the mode before was Shadow or Outline. Then the font and alignment
    // controls come back and those of the other two modes go.
    if (e.fontPickerView_->isHidden()) {
      e.fontPickerView_->makeFontList();
      setHidden({e.textButtonAlignLeft_, e.textButtonAlignCenter_, e.textButtonAlignRight_, e.fontPickerView_,
                 e.fontPickerLine_},
                false);
      setHidden({e.offsetXSlider_, e.offsetYSlider_, e.offsetXSliderLabel_, e.offsetYSliderLabel_, e.underlineNone_,
                 e.underlineSingle_, e.underlineDouble_},
                true);
    }
  });
}

void QKDrawingViewController::seUpForShadowEditing() {
  if (shadowEditingActive_) return;
  dismissTextSegment();
  shadowEditingActive_ = true;
  titleEditingActive_ = false;
  strokeEditingActive_ = false;
  // The wait gives the outgoing controls their 0.2 s, and the flags are set beforehand so that the
  // delayed part can tell whether Shadow is still the chosen mode.
  textLater(editorSelf(), 0.2, [](QKDrawingViewController& e) {
    if (!e.shadowEditingActive_ || !e.textBlackOverview_) return;
    e.animateModeTints(e.shadowEditButton_.get());
    auto sticker = e.currentlyEditingLabel();
    if (sticker) {
      const kit::Color shadow = sticker->layer().shadowColor();
      if (shadow == e.defaultShadowLabelColor_) {
        // -1 (the first, clear shadow) takes the ring away and reports nothing.
        if (e.pickerView_) e.pickerView_->selectCellAtIndex(e.defaultShadowLabelColorIndex_);
      } else {
        e.selectSwatchForColor(shadow, e.defaultShadowLabelColor_, e.defaultShadowLabelColorIndex_);
      }
    }
    // Needed for the branch that selects the remembered cell directly, which does not go through
    // selectSwatchForColor and its own alignment step.
    e.reapplyAlignment();
    if (!e.fontPickerView_->isHidden()) setHidden({e.fontPickerView_, e.fontPickerLine_}, true);
    setHidden({e.underlineNone_, e.underlineSingle_, e.underlineDouble_}, true);
    setHidden({e.offsetXSlider_, e.offsetYSlider_, e.offsetXSliderLabel_, e.offsetYSliderLabel_}, false);
    setHidden({e.textButtonAlignLeft_, e.textButtonAlignCenter_, e.textButtonAlignRight_}, true);
    e.textSlider_->setMaximumValue(10);
    if (sticker) e.textSlider_->setValue(sticker->layer().shadowRadius());
    e.showModeValues();
    // Called after the offset controls are unhidden, so their slide in from the right can be seen.
    e.showTextSegment();
  });
}

void QKDrawingViewController::seUpforStrokeEditing() {
  if (strokeEditingActive_) return;
  // As in the other modes, this has to run while the flags still name the mode being left;
  // otherwise the offset controls of Shadow would not slide out.
  dismissTextSegment();
  strokeEditingActive_ = true;
  titleEditingActive_ = false;
  shadowEditingActive_ = false;
  // The outline's turn to wait for the outgoing controls. Choosing another mode within the 0.2 s
  // clears strokeEditingActive_ and the block ends without touching anything.
  textLater(editorSelf(), 0.2, [](QKDrawingViewController& e) {
    if (!e.strokeEditingActive_ || !e.textBlackOverview_) return;
    if (auto sticker = e.currentlyEditingLabel())
      e.selectSwatchForColor(sticker->labelTextView()->strokeColor(), e.defaultStrokeLabelColor_,
                             e.defaultStrokeLabelColorIndex_);
    e.animateModeTints(e.strokeEditButton_.get());
    if (!e.textButtonAlignLeft_->isHidden())
      setHidden({e.textButtonAlignLeft_, e.textButtonAlignCenter_, e.textButtonAlignRight_}, true);
    setHidden({e.underlineNone_, e.underlineSingle_, e.underlineDouble_}, false);
    setHidden({e.offsetXSlider_, e.offsetYSlider_, e.offsetXSliderLabel_, e.offsetYSliderLabel_}, true);
    e.textSlider_->setMaximumValue(10);
    e.textSlider_->setValue(e.strokeLabelWidth_);
    e.showModeValues();
    e.showTextSegment();
    // Comes after showTextSegment, which treats Title and Outline alike and slides the font strip
    // in for both. Outline mode has no use for the strip, so it is hidden again here.
    setHidden({e.fontPickerView_, e.fontPickerLine_}, true);
    e.reapplyAlignment();
  });
}

void QKDrawingViewController::dismissTextSegment() {
  // Sends away what belongs to the mode being left and blocks the mode buttons for a while. Only
  // Shadow has controls that slide out here; the others are hidden by the mode that follows.
  if (!textBlackOverview_) return;
  if (shadowEditingActive_) {
    std::vector<kit::Ref<kit::View>> views{offsetXSlider_, offsetYSlider_, offsetXSliderLabel_, offsetYSliderLabel_};
    kit::View::animate(0.2, [views] {
      // Mirrors each control to the left of the panel's edge, so a centre at x = 120 goes to -120.
      // showTextSegment later sets x afresh from the stored homes, so the mirrored place is not
      // kept.
      for (auto& v : views) v->setCenter({-v->center().x, v->center().y});
    });
  }
  // The buttons ignore taps for 1.2 s. That covers the 0.2 s wait before the new mode sets itself
  // up and the animations it then starts, so a quick second tap cannot begin another change in the
  // middle.
  for (auto& b : {titleEditButton_, shadowEditButton_, strokeEditButton_}) b->setUserInteractionEnabled(false);
  textLater(editorSelf(), 1.2, [](QKDrawingViewController& e) {
    for (auto& b : {e.titleEditButton_, e.shadowEditButton_, e.strokeEditButton_})
      if (b) b->setUserInteractionEnabled(true);
  });
}

void QKDrawingViewController::showTextSegment() {
  // Slides in the controls of the mode named by the flags, which must therefore be set before the
  // call. With no flag set it does nothing.
  if (!textBlackOverview_ || !fontPickerView_) return;
  const double W = view()->frame().width();
  // A hidden slider shows and slides to the middle of the panel.
  auto showSlider = [this] {
    if (!textSlider_->isHidden()) return;
    textSlider_->setHidden(false);
    kit::Weak<QKDrawingViewController> weak = editorSelf();
    kit::View::animate(0.3, [weak] {
      auto e = weak.lock();
      if (!e || !e->textBlackOverview_) return;
      e->textSlider_->setCenter({e->textBlackOverview_->frame().width() / 2, e->textSlider_->center().y});
    });
  };
  if (titleEditingActive_ || strokeEditingActive_) {
    if (fontPickerView_->isHidden()) {
      fontPickerView_->makeFontList();
      const kit::Point home = tempFontPickerCenter_;
      // Starts one view width to the right of home. The line is placed again straight afterwards,
      // and once more inside the animation, because it takes its position from the strip.
      fontPickerView_->setCenter({home.x + W, home.y});
      fontPickerLine_->setCenter(fontStripLineCenter());
      kit::Weak<QKDrawingViewController> weak = editorSelf();
      kit::View::animate(0.3, [weak, home] {
        auto e = weak.lock();
        if (!e || !e->fontPickerView_) return;
        e->fontPickerView_->setCenter(home);
        e->fontPickerLine_->setCenter(e->fontStripLineCenter());
      });
    }
    showSlider();
    return;
  }
  if (shadowEditingActive_) {
    // The offset controls start one view width to the right of their homes and then slide left
    // into place, whatever position dismissTextSegment left them in.
    offsetXSlider_->setCenter({tempOffsetXSliderCenter_.x + W, offsetXSlider_->center().y});
    offsetXSliderLabel_->setCenter({tempOffsetXSliderLabelCenter_.x + W, offsetXSliderLabel_->center().y});
    offsetYSlider_->setCenter({tempOffsetYSliderCenter_.x + W, offsetXSlider_->center().y});
    offsetYSliderLabel_->setCenter({tempOffsetYSliderLabelCenter_.x + W, offsetXSliderLabel_->center().y});
    kit::Weak<QKDrawingViewController> weak = editorSelf();
    kit::View::animate(0.2, [weak] {
      auto e = weak.lock();
      if (!e || !e->textBlackOverview_) return;
      e->offsetXSlider_->setCenter(e->tempOffsetXSliderCenter_);
      e->offsetYSlider_->setCenter(e->tempOffsetYSliderCenter_);
      e->offsetXSliderLabel_->setCenter(e->tempOffsetXSliderLabelCenter_);
      e->offsetYSliderLabel_->setCenter(e->tempOffsetYSliderLabelCenter_);
    });
    showSlider();
  }
}

// The controls of the mode in use, with the ones every mode shares.
void QKDrawingViewController::showTextControlsOfMode() {
  setHidden({pickerView_, textSlider_, textTransparencyStepper_, titleEditButton_, shadowEditButton_, strokeEditButton_},
            false);
  // Title is what remains when neither of the other flags is set, so some set of controls is shown
  // even if no mode was chosen. Unlike the mode buttons' actions, this switches at once, without
  // waits or slides.
  const bool title = !shadowEditingActive_ && !strokeEditingActive_;
  if (title && fontPickerView_) fontPickerView_->makeFontList();
  setHidden({fontPickerView_, fontPickerLine_, textButtonAlignLeft_, textButtonAlignCenter_, textButtonAlignRight_},
            !title);
  setHidden({offsetXSlider_, offsetYSlider_, offsetXSliderLabel_, offsetYSliderLabel_}, !shadowEditingActive_);
  setHidden({underlineNone_, underlineSingle_, underlineDouble_}, !strokeEditingActive_);
}

// ---------------------------------------------------------------------------------------------
// Alignment and underline

void QKDrawingViewController::alignText(int64_t alignment) {
  // The values are 0 for left, 1 for centre and 2 for right. The buttons and the stored value
  // follow the choice even when no sticker is being edited; the project is marked only if a
  // sticker's alignment really changed.
  if (auto s = currentlyEditingLabel())
    if (applyAlignment(*s->labelTextView(), kit::TextAlignment(alignment))) markChanged();
  currentTextAligment_ = alignment;
  setImages(textButtonAlignLeft_, alignment == 0 ? "text_align_left.png" : "text_align_left_inactive.png",
            textButtonAlignCenter_, alignment == 1 ? "text_align_center.png" : "text_align_center_inactive.png",
            textButtonAlignRight_, alignment == 2 ? "text_align_right.png" : "text_align_right_inactive.png");
}

void QKDrawingViewController::setTextAlignLeft(const kit::Ref<kit::Responder>&) { alignText(0); }
void QKDrawingViewController::setTextAlignCenter(const kit::Ref<kit::Responder>&) { alignText(1); }
void QKDrawingViewController::setTextAlignRight(const kit::Ref<kit::Responder>&) { alignText(2); }

// The styles used here are 0 for none, 1 for single, 2 for thick and 9 for double. Without a
// sticker nothing happens here, but the callers still store the style as the default for the next
// one.
void QKDrawingViewController::setUnderline(long style) {
  auto s = currentlyEditingLabel();
  if (!s) return;
  // Compared before the write, so choosing the style the text already has, or showing it in the
  // buttons, does not mark the project.
  if (s->labelTextView()->underline() != style) markChanged();
  s->labelTextView()->setUnderline(style);
}

void QKDrawingViewController::setUnderlineStyleNone() {
  setUnderline(0);
  defaultUnderlineStyle_ = 0;
  setImages(underlineNone_, "text_underline_none.png", underlineSingle_, "text_underline_single_inactive.png",
            underlineDouble_, "text_underline_double_inactive.png");
  reapplyAlignment();
}

void QKDrawingViewController::setUnderlineStyleSingle() {
  auto s = currentlyEditingLabel();
  const long current = s ? s->labelTextView()->underline() : defaultUnderlineStyle_;
  // One button serves two styles. From none or double the first tap gives single (1), the next
  // thick (2), and the one after that single again.
  const int next = current == 1 ? 2 : 1;
  setUnderline(next);
  defaultUnderlineStyle_ = next;
  setImages(underlineNone_, "text_underline_none_inactive.png", underlineSingle_,
            next == 2 ? "text_underline_thick.png" : "text_underline_single.png", underlineDouble_,
            "text_underline_double_inactive.png");
  reapplyAlignment();
}

void QKDrawingViewController::setUnderlineStyleDouble() {
  setUnderline(9);
  defaultUnderlineStyle_ = 9;
  setImages(underlineNone_, "text_underline_none_inactive.png", underlineSingle_, "text_underline_single_inactive.png",
            underlineDouble_, "text_underline_double.png");
  reapplyAlignment();
}

// ---------------------------------------------------------------------------------------------
// Sliders, stepper, colour and font

void QKDrawingViewController::tekstSliderChanged(double value) {
  const float v = float(value);
  auto sticker = currentlyEditingLabel();
  auto tv = sticker ? sticker->labelTextView() : nullptr;
  if (titleEditingActive_) {
    if (tv) tv->setAlpha(v);
    // The stepper shows the same transparency, in percent.
    if (textTransparencyStepper_ && !syncingTextControls_) {
      syncingTextControls_ = true;
      textTransparencyStepper_->setValue(std::round(v * 100));
      syncingTextControls_ = false;
    }
  } else if (strokeEditingActive_) {
    if (tv) tv->setStrokeWidth(-10.0 * v);
    strokeLabelWidth_ = v;
  } else if (shadowEditingActive_) {
    if (sticker) sticker->layer().setShadowRadius(10.0 * v);
  } else {
    // With no mode chosen the slider belongs to nothing, so neither the alignment nor the changed
    // mark is touched.
    return;
  }
  reapplyAlignment();
  if (sticker) markChanged();
}

void QKDrawingViewController::offsetWidthSliderChanged(double value) {
  auto sticker = currentlyEditingLabel();
  if (!sticker) return;
  // The offset is written as a pair, so the other half is read back from the sticker and kept.
  sticker->layer().setShadowOffset({float(value), sticker->layer().shadowOffset().height});
  markChanged();
}

void QKDrawingViewController::offsetHeightSliderChanged(double value) {
  auto sticker = currentlyEditingLabel();
  if (!sticker) return;
  // The counterpart of the width slider: the width is carried over and only the height changes.
  sticker->layer().setShadowOffset({sticker->layer().shadowOffset().width, float(value)});
  markChanged();
}

void QKDrawingViewController::stepperValueChanged(double percent) {
  // showModeValues and the slider set the stepper to show a value. Such a report must not be taken
  // for an edit, or selecting a sticker would mark the project as changed.
  if (syncingTextControls_) return;
  auto sticker = currentlyEditingLabel();
  auto tv = sticker ? sticker->labelTextView() : nullptr;
  if (shadowEditingActive_) {
    if (sticker) sticker->layer().setShadowOpacity(percent / 100);
    // Kept in percent, unlike the layer's opacity: 40 here becomes 0.4 on the layer.
    // textButtonAddAction divides by 100 again when it gives a new sticker this opacity.
    defaultShadowTransparency_ = percent;
  } else if (strokeEditingActive_) {
    // Only the alpha of the outline colour is replaced. A text without an outline colour has
    // nothing to fade and is left alone.
    if (tv && tv->strokeColor()) tv->setStrokeColor(tv->strokeColor()->withAlpha(percent / 100));
  } else if (tv) {
    tv->setAlpha(percent / 100);
    // In Title mode the slider is this transparency too.
    if (titleEditingActive_ && textSlider_) {
      // The flag keeps the slider's report from coming back to the stepper while the slider is
      // being moved to match.
      syncingTextControls_ = true;
      textSlider_->setValue(percent / 100);
      syncingTextControls_ = false;
    }
  }
  reapplyAlignment();
  if (sticker) markChanged();
}

void QKDrawingViewController::didSelectColorAtIndexIndexColor(SwatchColorPicker&, int64_t index,
                                                              const kit::Color& color) {
  // Handles both a tap on a swatch and a selection made by the code. The mode flags decide where
  // the colour goes, and the colour and its index are remembered even without a sticker, so that
  // the next one starts with them.
  auto sticker = currentlyEditingLabel();
  auto tv = sticker ? sticker->labelTextView() : nullptr;
  bool changed = false;
  if (shadowEditingActive_) {
    defaultShadowLabelColorIndex_ = index;
    defaultShadowLabelColor_ = color;
    if (sticker) {
      // Compared with the old colour before it is overwritten. The result is what separates a real
      // edit from the strip showing the sticker's present colour.
      changed = sticker->layer().shadowColor() != color;
      sticker->layer().setShadowColor(color);
    }
  } else if (strokeEditingActive_) {
    defaultStrokeLabelColorIndex_ = index;
    defaultStrokeLabelColor_ = color;
    if (tv) {
      changed = tv->strokeColor() != color;
      tv->setStrokeColor(color);
    }
  } else if (toolsMenuActive_) {
    // The drawing tools' first colour, given while the view loads.
    if (auto dv = drawingView()) dv->setLineColor(color);
    if (toolSettings_) toolSettings_->setPrimaryColor(color);
    return;
  } else if (titleEditingActive_) {
    defaultLabelColorIndex_ = index;
    defaultLabelColor_ = color;
    if (tv) {
      changed = tv->foregroundColor() != color;
      tv->setForegroundColor(color);
    }
  }
  reapplyAlignment();
  // Showing a sticker's own colour in the strip is no edit.
  if (changed) markChanged();
}

void QKDrawingViewController::fontPickerViewDidSelectFont(QuorinFontPickerView&, const kit::Ref<kit::Font>& font) {
  if (!font) return;
  const std::string name = font->fontName();
  auto sticker = currentlyEditingLabel();
  // The strip can also report the font it was just told to show. Comparing names first keeps that
  // from counting as an edit.
  if (sticker && sticker->labelTextView()->fontName() != name) {
    sticker->labelTextView()->setFontName(name);
    markChanged();
  }
  defaultFontName_ = name;
  reapplyAlignment();
  // Another font changes the size of the text, so the text layer and the border have to be fitted
  // again.
  upDateActiveTextLayer();
}

// ---------------------------------------------------------------------------------------------
// Adding a sticker

void QKDrawingViewController::textButtonAddAction() {
  if (!layerContainerView_ || isClearingCash_) return;
  // Lets go of the sticker edited so far, so that styling from here on is meant for the new one.
  if (currentlyEditingLabel()) nilTextEditingLabel();
  markChanged();
  isExportedVideoUsable_ = false;
  hideResizeBorder();

  auto container = layerContainerView_;
  const kit::Rect cb = container->bounds();
  // Made half as large again as the canvas and then scaled down, so a canvas of 300 by 400 gives a
  // frame of 450 by 600.
  const kit::Rect frame(0, 0, 1.5 * cb.width(), 1.5 * cb.height());
  auto sticker = VelaStickerLabelView::initWithFrame(frame);
  // Scaled against the frame it was made with (it has wrapped itself to its text since): 1/3.45
  // of that frame on a portrait or square canvas.
  const double side = cb.height() >= cb.width() ? frame.width() : frame.height();
  // Both branches pick the frame side that matches the shorter canvas edge. For 300 by 400 that is
  // 300 / 2.3 / 450, about 0.29; for 400 by 300 the numbers are the same.
  const double s = std::min(cb.width(), cb.height()) / 2.3 / side;
  sticker->setTransform(sticker->transform().scaled(s, s));
  // Centred across, and at half the container's centre height, which is in its upper part: a
  // centre of (150, 200) gives (150, 100).
  const kit::Point place(container->center().x, container->center().y / 2);
  sticker->setCenter(place);
  auto tv = sticker->labelTextView();
  tv->setFontName(defaultFontName_);
  tv->setForegroundColor(defaultLabelColor_);
  // New stickers go to the front of the list, so labels_ runs from newest to oldest.
  labels_.insert(labels_.begin(), sticker);
  sticker->setShowsContentShadow(true);
  container->addSubview(sticker);
  // Selected before the layer is made and before any control is filled, since the code that fills
  // the controls works on the sticker being edited.
  setCurrentlyEditingLabel(sticker);

  addNewLayerVector();
  auto layer = activeLayer();
  // The sticker's layer is a text layer whatever panel opened it; the link makes it its own.
  if (layer) {
    layer->setLayerName("Text");
    // layerOfSticker searches by this link. Without it fitTextLayerOverSticker finds no layer and
    // the image view does not follow the sticker.
    layer->setTextSticker(sticker);
  }

  sticker->setUserInteractionEnabled(false);
  updateLayerTapGestures();
  // Kept out of sight until the block 0.05 s later has given it its style, so it does not appear
  // half styled.
  sticker->setHidden(true);
  sticker->setUserInteractionEnabled(true);
  tv->becomeFirstResponder();
  sticker->setDelegate(stickerReports());

  // Has to be set before the delayed block below: setUpTextToolPickersValues reads the text's
  // underline and stores it as the default, which would otherwise be lost.
  tv->setUnderline(defaultUnderlineStyle_);
  if (fontPickerView_)
    if (auto font = kit::Font::named(tv->fontName(), 1)) fontPickerView_->setFont(font);
  sticker->layer().setShadowOpacity(defaultShadowTransparency_ / 100);

  kit::Weak<VelaStickerLabelView> weakSticker = sticker;
  // The sticker is held weakly because it may be removed before the 0.05 s are over; then there is
  // nothing left to style.
  textLater(editorSelf(), 0.05, [weakSticker](QKDrawingViewController& e) {
    auto st = weakSticker.lock();
    if (!st || !st->labelTextView()) return;
    auto text = st->labelTextView();
    text->setStrokeColor(e.defaultStrokeLabelColor_);
    st->layer().setShadowColor(e.defaultShadowLabelColor_);
    text->setStrokeWidth(-e.strokeLabelWidth_);
    e.setUpTextToolPickersValues();
    applyAlignment(*text, kit::TextAlignment(e.currentTextAligment_));
    st->setHidden(false);
    e.setUpResizingStrokeBorderOnly();
    e.updateStrokeBorder();
    st->updateFont();
    // Follows updateFont, since the layer takes its size from the text view. The border is updated
    // once more after that, to match the new size.
    e.fitTextLayerOverSticker(st);
    e.updateStrokeBorder();
  });

  setTitleModeTints();
  // Set now, ahead of the delayed block, so that setUpTextToolPickersValues reads the text colour
  // there, even if the sticker was added while Shadow or Outline was in use.
  titleEditingActive_ = true;
  shadowEditingActive_ = false;
  strokeEditingActive_ = false;

  kit::Weak<QKDrawingViewController> weak = editorSelf();
  // Posted to the main loop, so it runs after this method has returned and the sticker and its
  // layer are both in place. Editor and sticker are checked again, as either may be gone by then.
  kit::RunLoop::main().post(
      [weak, weakSticker] {
        auto e = weak.lock();
        auto st = weakSticker.lock();
        if (!e || !st || !e->layerContainerView_) return;
        const kit::Point c = e->layerContainerView_->center();
        // Computes the same upper-middle place again from the container's centre at this moment,
        // not from the one read when the sticker was made.
        e->originalImageViewCenter_ = {c.x, c.y / 2};
        // Undoing the addition parks the sticker with its layer's image view.
        const kit::Point park{kParkedCoordinate, kParkedCoordinate};
        e->setTranslateOfViewUndoTranslate(e->originalImageViewCenter_, st, park);
        e->deletedUndoLayerCenterPoint_ = park;
        // When zoomed in beyond the original scale, the sticker is left where it is and shown, and
        // the border is hidden while it is updated. Otherwise the sticker is put at the place
        // computed above.
        if (e->projectScrollView_ && e->projectScrollView_->zoomScale() > e->originalZoomScale_) {
          e->resizingBorderView_->setHidden(true);
          e->updateStrokeBorder();
          e->resizingBorderView_->setHidden(false);
          st->setHidden(false);
        } else {
          st->setCenter(e->originalImageViewCenter_);
        }
      },
      this);

  setUpGestures();
  setUpResizingStrokeBorderOnly();
  updateStrokeBorder();
  sticker->setUserInteractionEnabled(true);
  tv->becomeFirstResponder();
}

// ---------------------------------------------------------------------------------------------
// Keeping the text layer over its sticker

// A sticker keeps its delegate alive; what it keeps is this go-between, which refers to the
// editor without owning it, so the editor's views and stickers never keep the editor.
class StickerReports : public VelaStickerLabelViewDelegate {
 public:
  explicit StickerReports(kit::Weak<QKDrawingViewController> editor) : editor_(std::move(editor)) {}
  unsigned implementedLabelViewMessages() const override {
    auto e = editor_.lock();
    // Once the editor is gone no message is claimed, and the forwarding methods below do nothing,
    // so a sticker can outlive its editor.
    return e ? e->implementedLabelViewMessages() : 0;
  }
  void labelViewDidStartEditing(VelaStickerLabelView& s) override {
    if (auto e = editor_.lock()) e->labelViewDidStartEditing(s);
  }
  void labelTextChanged(VelaStickerLabelView& s) override {
    if (auto e = editor_.lock()) e->labelTextChanged(s);
  }
  void setUpResizeButtonsAndView(VelaStickerLabelView& s) override {
    if (auto e = editor_.lock()) e->setUpResizeButtonsAndView(s);
  }

 private:
  kit::Weak<QKDrawingViewController> editor_;
};

kit::Ref<VelaStickerLabelViewDelegate> QKDrawingViewController::stickerReports() {
  // Made on first use and then shared by all stickers of this editor.
  if (!stickerReports_) stickerReports_ = std::make_shared<StickerReports>(editorSelf());
  return stickerReports_;
}

kit::Ref<QKDrawingLayer> QKDrawingViewController::layerOfSticker(const VelaStickerLabelView* sticker) const {
  // Finds a sticker's layer by identity, going through layers_ in order. The result is null for a
  // null sticker and for one that no layer is linked to, so callers have to check it.
  if (!sticker) return nullptr;
  for (const auto& layer : layers_)
    if (layer && layer->textSticker().get() == sticker) return layer;
  return nullptr;
}

// Lays the layer's image view exactly over the sticker's text. It does nothing if the sticker has
// no layer, the layer no image view, or the sticker no text view.
void QKDrawingViewController::fitTextLayerOverSticker(const kit::Ref<VelaStickerLabelView>& sticker) {
  auto layer = layerOfSticker(sticker.get());
  auto iv = layer ? layer->imageView() : nullptr;
  if (!iv || !sticker->labelTextView()) return;
  // The transform is cleared first so that the text view's frame goes in unscaled, and the
  // sticker's own transform is put on afterwards. A text of 200 by 80 in a sticker scaled to 0.29
  // ends up covering about 58 by 23.
  iv->setTransform(kit::AffineTransform::identity());
  iv->setFrame(sticker->labelTextView()->frame());
  iv->setTransform(sticker->transform());
  // The centre comes last because the frame above is in the sticker's coordinates; only its size
  // is of use, and the position has to be taken from the sticker.
  iv->setCenter(sticker->center());
}

// Drops only the selection. The sticker stays in labels_, in the container and linked to its
// layer.
void QKDrawingViewController::nilTextEditingLabel() { currentlyEditingLabel_.reset(); }

void QKDrawingViewController::upDateActiveTextLayer() {
  // Fits the edited sticker's layer and the border after its text or font has changed. The border
  // is hidden meanwhile, so it is not seen around the old size.
  auto sticker = currentlyEditingLabel();
  if (!sticker) return;
  sticker->updateFont();
  // Remembered so that a border that was hidden before stays hidden. If a second call comes within
  // the 0.01 s it sees false, but the first call's block still shows the border again.
  const bool borderShown = resizingBorderView_ && !resizingBorderView_->isHidden();
  if (resizingBorderView_) resizingBorderView_->setHidden(true);
  kit::Weak<VelaStickerLabelView> weakSticker = sticker;
  textLater(editorSelf(), 0.01, [weakSticker, borderShown](QKDrawingViewController& e) {
    // If the sticker is gone by now, the block ends here and the border stays hidden.
    auto st = weakSticker.lock();
    if (!st || !e.resizingBorderView_) return;
    if (borderShown) e.resizingBorderView_->setHidden(false);
    e.fitTextLayerOverSticker(st);
    e.updateStrokeBorder();
  });
}

unsigned QKDrawingViewController::implementedLabelViewMessages() const {
  // The set of messages the editor wants from a sticker, as combined flags; StickerReports passes
  // it on and forwards the same three.
  return VelaStickerLabelViewDelegate::DidStartEditing | VelaStickerLabelViewDelegate::TextChanged |
         VelaStickerLabelViewDelegate::SetUpResizeButtonsAndView;
}

void QKDrawingViewController::labelViewDidStartEditing(VelaStickerLabelView& sticker) {
  setCurrentlyEditingLabel(sticker.selfSticker());
}

void QKDrawingViewController::labelTextChanged(VelaStickerLabelView& sticker) {
  // The typed sticker's own layer follows it, even when the selection has moved on meanwhile.
  fitTextLayerOverSticker(sticker.selfSticker());
  markChanged();
  upDateActiveTextLayer();
}

void QKDrawingViewController::setUpResizeButtonsAndView(VelaStickerLabelView& sticker) {
  // Prepares the editor for a chosen sticker: the border and its buttons, the style controls at
  // their homes with this sticker's values, and the Text panel if it is not open yet.
  sticker.setUserInteractionEnabled(false);
  kit::log("Set Up Resize Buttons ");
  updateStrokeBorder();
  resizingBorderView_->setHidden(false);
  for (kit::Ref<kit::View> v : {kit::Ref<kit::View>(resizingBorderView_), resizingTabView_,
                                kit::Ref<kit::View>(borderOkButton_), kit::Ref<kit::View>(borderDeleteButton_)}) {
    v->setUserInteractionEnabled(true);
    if (v != resizingBorderView_) v->setHidden(false);
    // Only views that lie in the layer container can be ordered there; those placed elsewhere keep
    // their position.
    if (v->superview() == layerContainerView_) layerContainerView_->bringSubviewToFront(v);
  }
  disableResizeGestures_ = false;
  auto tab = resizingTabView_;
  kit::View::animate(0.2, [tab] { tab->setTransform(kit::AffineTransform::identity()); });

  // The homes used in the next lines may not have been recorded yet if the panel was never opened.
  // Without this call the strip would be centred at (0, 0).
  checkCenterTextValues(editorSelf());
  textButtonAdd_->setCenter(textAddButtonWorkingCenter());
  fontPickerView_->setCenter(tempFontPickerCenter_);
  fontPickerLine_->setCenter(fontStripLineCenter());
  if (pickerView_) pickerView_->setCenter(tempColorPickerCenter_);
  textSlider_->setCenter({textBlackOverview_->frame().width() / 2, textSlider_->center().y});

  // Fills the controls before they are shown, so they do not first appear with the values of
  // another sticker.
  setUpTextToolPickersValues();
  // A later hide of the controls must not take these away again.
  ++textControlsGeneration_;
  showTextControlsOfMode();
  // The test is needed because showEmojiTextTool closes the panel when it is already open. If the
  // panel does open here, it resets the mode to Title and brings the controls in itself.
  if (activeTabName_ != "Text") showEmojiTextTool(nullptr);
  setUpGestures();
}

}  // namespace quillmark
