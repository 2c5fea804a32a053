// The text tool: the text panel opened from the bottom bar, stickers added over their own text
// layers, the three modes and what each control changes, the remembered style, typing and its
// undo, and text stickers that share a spot saved each with its own text.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "LayersTestFixture.h"
#include "Quillmark/canvas/OrvelDrawingView.h"
#include "Quillmark/canvas/QKToolSettings.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"
#include "Quillmark/panels/QKValueStepper.h"
#include "Quillmark/panels/QuorinFontPickerView.h"
#include "Quillmark/panels/SwatchColorPicker.h"
#include "Quillmark/resources/FontMapData.h"
#include "kit/components/ValueBubbleSlider.h"
#include "kit/foundation/KeyedArchiver.h"
#include "kit/graphics/Font.h"
#include "kit/ui/PickerView.h"
#include "kit/ui/Renderer.h"

namespace layers_test {
namespace {

using quillmark::VelaStickerLabelView;

constexpr double kTextPark = QKDrawingViewController::kParkedCoordinate;
const kit::Point kTextParked{kTextPark, kTextPark};
constexpr kit::KeyModifiers kTextCtrl{.control = true};

class TextToolTest : public EditorFixture {
 protected:
  void tapView(const kit::Ref<kit::View>& v) {
    ASSERT_TRUE(v && !v->isHidden());
    backend_->tap(v->convertPointToView(v->bounds().center(), nullptr));
    backend_->advance(0.05);
  }
  void SetUp() override {
    quillmark::registerApplicationFonts();
    EditorFixture::SetUp();
  }
  void openPanel() {
    tapView(editor_->textSoloButton());
    backend_->advance(0.5);
    ASSERT_EQ(editor_->activeTabName(), "Text");
  }
  // The add button, typing, and the keyboard bar's Done.
  kit::Ref<VelaStickerLabelView> addSticker(const std::string& text) {
    tapView(editor_->textButtonAdd());
    backend_->advance(0.1);
    auto sticker = editor_->labels().front();
    backend_->typeText(text);
    sticker->doneBtnFromKeyboardClicked();
    backend_->advance(0.5);
    return sticker;
  }
  kit::Ref<QKDrawingLayer> layerOf(const kit::Ref<VelaStickerLabelView>& s) { return editor_->layerOfSticker(s.get()); }
  // Switches mode and lets its delayed set-up and the buttons' pause pass.
  void mode(void (QKDrawingViewController::*setUp)()) {
    ((*editor_).*setUp)();
    backend_->advance(1.3);
  }
  kit::Color swatch(int64_t i) { return editor_->pickerView()->colors()[size_t(i)]; }
};

TEST_F(TextToolTest, AddingAStickerPutsItOverANewTextLayerWithTheKeyboardOnIt) {
  openPanel();
  EXPECT_FALSE(editor_->textButtonAdd()->isHidden());
  EXPECT_TRUE(editor_->fontPickerView()->isHidden()) << "no sticker: only the add button";
  const size_t layersBefore = editor_->layers().size();
  tapView(editor_->textButtonAdd());
  backend_->advance(0.1);

  ASSERT_EQ(editor_->labels().size(), 1u);
  auto sticker = editor_->labels().front();
  ASSERT_EQ(editor_->layers().size(), layersBefore + 1);
  auto layer = editor_->layers().front();
  EXPECT_EQ(layer->layerName(), "Text");
  EXPECT_EQ(layer->textSticker(), sticker);
  EXPECT_EQ(editor_->stickersOfLayer(layer), std::vector<kit::Ref<VelaStickerLabelView>>{sticker});
  EXPECT_EQ(editor_->currentlyEditingLabel(), sticker);
  EXPECT_TRUE(sticker->labelTextView()->isFirstResponder()) << "the keyboard opens on it";
  EXPECT_TRUE(editor_->titleEditingActive());
  EXPECT_TRUE(editor_->didUserMakeChanges());
  EXPECT_NEAR(sticker->transform().a, 1 / 3.45, 1e-9);
  EXPECT_EQ(sticker->center(), (kit::Point{540, 480}));
  EXPECT_EQ(sticker->superview(), editor_->layerContainerView());
  // The layer's image view lies exactly over the sticker's text.
  auto iv = layer->imageView();
  EXPECT_EQ(iv->center(), sticker->center());
  EXPECT_EQ(iv->transform(), sticker->transform());
  EXPECT_EQ(iv->bounds().size, sticker->labelTextView()->bounds().size);
  // The remembered style: font, outline, clear shadow.
  auto tv = sticker->labelTextView();
  EXPECT_EQ(tv->fontName(), "Helvetica");
  EXPECT_EQ(tv->strokeColor(), editor_->defaultStrokeLabelColor());
  EXPECT_EQ(sticker->layer().shadowColor().a, 0);
  EXPECT_EQ(tv->strokeWidth(), 0);

  // Typing refits the layer's image view; Done shows the style controls in Title mode.
  backend_->typeText("Hello there");
  backend_->advance(0.1);
  EXPECT_EQ(tv->text(), "Hello there");
  EXPECT_EQ(iv->bounds().size, tv->bounds().size);
  sticker->doneBtnFromKeyboardClicked();
  backend_->advance(0.5);
  EXPECT_FALSE(tv->isFirstResponder());
  for (kit::Ref<kit::View> v : {kit::Ref<kit::View>(editor_->fontPickerView()), kit::Ref<kit::View>(editor_->pickerView()),
                                kit::Ref<kit::View>(editor_->textSlider()), kit::Ref<kit::View>(editor_->textButtonAlignLeft())})
    EXPECT_FALSE(v->isHidden());
  EXPECT_TRUE(editor_->underlineSingle()->isHidden());

  // Undo of the addition parks the sticker with its layer.
  tapView(editor_->resizeOkButton());
  backend_->advance(0.5);
  editor_->undoNew();
  backend_->advance(0.1);
  EXPECT_EQ(sticker->center(), kTextParked);
  EXPECT_EQ(iv->center(), kTextParked);
}

// While the view loads, the drawing-colour strip's swatch 111 goes to the drawing tools, and
// to no sticker; the text defaults are in place.
TEST_F(TextToolTest, TheLoadGivesTheDrawingToolsTheirColourAndTheTextItsDefaults) {
  const kit::Color first = editor_->pickerViewToolsMenu()->colors()[111];
  EXPECT_EQ(editor_->drawingView()->lineColor(), first);
  EXPECT_EQ(editor_->toolSettings()->primaryColor(), first);
  EXPECT_EQ(editor_->defaultLabelColor(), kit::Color::black());
  EXPECT_EQ(editor_->defaultLabelColorIndex(), 9);
  EXPECT_EQ(editor_->defaultShadowLabelColorIndex(), -1);
  EXPECT_EQ(editor_->currentTextAligment(), 1);
  ASSERT_TRUE(editor_->fontPickerView());
  EXPECT_TRUE(editor_->fontPickerView()->sizeComponentHidden());
  EXPECT_EQ(editor_->fontPickerView()->superview(), editor_->view());
  EXPECT_FALSE(editor_->didUserMakeChanges());
}

TEST_F(TextToolTest, ThePanelButtonOpensAndClosesAndWaitsForTheOpenPanel) {
  openPanel();
  EXPECT_EQ(editor_->activeTabTitle(), "Text Options");
  EXPECT_EQ(editor_->textBlackOverviewNavTitle()->text(), "Text");
  editor_->showEmojiTextTool(nullptr);
  backend_->advance(0.5);
  EXPECT_EQ(editor_->activeTabName(), "");
  EXPECT_TRUE(editor_->textBlackOverview()->isHidden());
  EXPECT_FALSE(editor_->isRightTabsShowing());

  // With the layers strip open the text tab closes it first and opens 0.25 s later.
  tapView(editor_->layersButton());
  backend_->advance(0.5);
  ASSERT_EQ(editor_->activeTabName(), "Layers");
  tapView(editor_->textSoloButton());
  backend_->advance(0.15);
  EXPECT_NE(editor_->activeTabName(), "Text");
  backend_->advance(0.4);
  EXPECT_EQ(editor_->activeTabName(), "Text");
  EXPECT_FALSE(editor_->isLayerViewShowing());

  // A downward swipe on the panel closes it: the bottom bar under it is usable again.
  backend_->swipe(editor_->textBlackOverview()->convertPointToView({240, 20}, nullptr), {0, 1});
  backend_->advance(0.5);
  EXPECT_EQ(editor_->activeTabName(), "");
}

// What each control changes in each mode, and what the next sticker takes from it.
// Reading every face takes a while: the editor's screen is built without the font strip's list,
// and the strip has it whenever it shows, in each of the ways it comes up.
TEST_F(TextToolTest, TheFontStripMakesItsListWhenItFirstShows) {
  auto strip = editor_->fontPickerView();
  ASSERT_TRUE(strip && !strip->subviews().empty());
  auto wheel = std::dynamic_pointer_cast<kit::PickerView>(strip->subviews().front());
  ASSERT_TRUE(wheel);
  EXPECT_TRUE(wheel->subviews().empty()) << "made hidden with the screen: no rows asked for yet";
  const auto all = quillmark::QuorinFontPickerView::allFontList();
  ASSERT_FALSE(all.empty());
  auto rowOf = [&](const std::string& name) {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i]->fontName() == name) return int64_t(i);
    return int64_t(-1);
  };

  openPanel();
  addSticker("Fonts");
  ASSERT_FALSE(strip->isHidden());
  EXPECT_EQ(wheel->numberOfRowsInComponent(0), int64_t(all.size()));
  EXPECT_EQ(wheel->selectedRowInComponent(0), rowOf(editor_->defaultFontName()));

  // Away to the outline's controls and back to the title's.
  mode(&QKDrawingViewController::seUpforStrokeEditing);
  EXPECT_TRUE(strip->isHidden());
  mode(&QKDrawingViewController::seUpforTitleEditing);
  EXPECT_FALSE(strip->isHidden());
  EXPECT_EQ(wheel->numberOfRowsInComponent(0), int64_t(all.size()));
}

TEST_F(TextToolTest, EachModeRoutesSliderStepperAndColourToItsOwnAttribute) {
  openPanel();
  auto sticker = addSticker("Styled");
  auto tv = sticker->labelTextView();
  auto& layer = sticker->layer();

  // Title: transparency and text colour.
  editor_->tekstSliderChanged(0.5);
  EXPECT_DOUBLE_EQ(tv->alpha(), 0.5);
  editor_->pickerView()->selectCellAtIndex(27);
  EXPECT_EQ(tv->foregroundColor(), swatch(27));
  EXPECT_EQ(editor_->defaultLabelColorIndex(), 27);

  // Stroke: outline width as -10 x the slider, outline colour and its transparency.
  mode(&QKDrawingViewController::seUpforStrokeEditing);
  ASSERT_TRUE(editor_->strokeEditingActive());
  EXPECT_FALSE(editor_->underlineNone()->isHidden());
  EXPECT_TRUE(editor_->fontPickerView()->isHidden());
  editor_->tekstSliderChanged(3);
  EXPECT_DOUBLE_EQ(tv->strokeWidth(), -30);
  EXPECT_DOUBLE_EQ(editor_->strokeLabelWidth(), 3);
  editor_->pickerView()->selectCellAtIndex(95);
  EXPECT_EQ(tv->strokeColor(), swatch(95));
  editor_->stepperValueChanged(50);
  ASSERT_TRUE(tv->strokeColor());
  EXPECT_DOUBLE_EQ(tv->strokeColor()->a, 0.5);
  EXPECT_EQ(tv->foregroundColor(), swatch(27)) << "the text colour is the title's";

  // Shadow: blur as 10 x the slider, offsets, colour and opacity on the sticker's layer.
  mode(&QKDrawingViewController::seUpForShadowEditing);
  ASSERT_TRUE(editor_->shadowEditingActive());
  EXPECT_FALSE(editor_->offsetXSlider()->isHidden());
  editor_->tekstSliderChanged(2);
  EXPECT_DOUBLE_EQ(layer.shadowRadius(), 20);
  editor_->offsetWidthSliderChanged(12);
  editor_->offsetHeightSliderChanged(-7);
  EXPECT_EQ(layer.shadowOffset(), (kit::Size{12, -7}));
  editor_->pickerView()->selectCellAtIndex(150);
  EXPECT_EQ(layer.shadowColor(), swatch(150));
  editor_->stepperValueChanged(40);
  EXPECT_DOUBLE_EQ(layer.shadowOpacity(), 0.4);
  EXPECT_EQ(tv->strokeColor()->withAlpha(1), swatch(95)) << "the outline keeps its colour";

  // Reading the sticker back into the controls (as Done does) changes none of its colours.
  mode(&QKDrawingViewController::seUpforStrokeEditing);
  sticker->labelTextView()->becomeFirstResponder();
  sticker->doneBtnFromKeyboardClicked();
  backend_->advance(0.5);
  EXPECT_EQ(tv->foregroundColor(), swatch(27));
  EXPECT_EQ(layer.shadowColor(), swatch(150));
  EXPECT_EQ(tv->strokeColor()->withAlpha(1), swatch(95));
  EXPECT_TRUE(editor_->textButtonAlignLeft()->isHidden()) << "Stroke mode shows its underline buttons alone";

  // The next sticker takes the remembered style: outline width -3 (the slider's value itself),
  // outline and shadow colours, shadow opacity, text colour and font.
  auto next = addSticker("Next");
  EXPECT_DOUBLE_EQ(next->labelTextView()->strokeWidth(), -3);
  EXPECT_EQ(next->labelTextView()->strokeColor(), swatch(95));
  EXPECT_EQ(next->layer().shadowColor(), swatch(150));
  EXPECT_DOUBLE_EQ(next->layer().shadowOpacity(), 0.4);
  EXPECT_EQ(next->labelTextView()->foregroundColor(), swatch(27));
}

// A mode that finds the shared slider hidden shows it and slides it to the middle of the
// panel; one that finds it showing leaves it where it is.
TEST_F(TextToolTest, AModeSlidesAHiddenSliderToThePanelsMiddle) {
  openPanel();
  addSticker("Slide");
  auto slider = editor_->textSlider();
  const double middle = editor_->textBlackOverview()->frame().width() / 2;
  const double y = slider->center().y;
  struct Case {
    void (QKDrawingViewController::*mode)();
    bool hidden;
    double endX;
  };
  for (const Case& c : {Case{&QKDrawingViewController::seUpforStrokeEditing, true, middle},
                        Case{&QKDrawingViewController::seUpForShadowEditing, true, middle},
                        Case{&QKDrawingViewController::seUpforTitleEditing, false, 17}}) {
    slider->setCenter({17, y});
    slider->setHidden(c.hidden);
    mode(c.mode);
    EXPECT_FALSE(slider->isHidden());
    EXPECT_NEAR(slider->center().x, c.endX, 1e-9) << (c.hidden ? "hidden" : "showing");
    EXPECT_NEAR(slider->center().y, y, 1e-9);
  }
}

// In Title mode the slider and the stepper both set the text's transparency: each shows what
// the other set. In the other modes the slider is blur or outline width, and stays so.
TEST_F(TextToolTest, TheSliderAndTheStepperShowOneTransparency) {
  openPanel();
  auto sticker = addSticker("Seen through");
  auto tv = sticker->labelTextView();
  auto slider = editor_->textSlider();
  auto stepper = editor_->textTransparencyStepper();
  ASSERT_TRUE(editor_->titleEditingActive());
  EXPECT_DOUBLE_EQ(stepper->value(), 100);
  EXPECT_DOUBLE_EQ(slider->value(), 1);

  tapView(stepper->decreaseButton());
  backend_->advance(0.3);
  EXPECT_DOUBLE_EQ(stepper->value(), 90);
  EXPECT_NEAR(tv->alpha(), 0.9, 1e-9);
  EXPECT_NEAR(slider->value(), 0.9, 1e-6) << "the slider follows the stepper";

  slider->setValue(0.42);
  slider->sendActionsForControlEvents(kit::ControlEventValueChanged);
  EXPECT_NEAR(tv->alpha(), 0.42, 1e-6);
  EXPECT_DOUBLE_EQ(stepper->value(), 42) << "the stepper follows the slider";
  tapView(stepper->increaseButton());
  backend_->advance(0.3);
  EXPECT_NEAR(tv->alpha(), 0.52, 1e-9) << "a step goes on from the slider's value";
  EXPECT_NEAR(slider->value(), 0.52, 1e-6);

  // Stroke mode: the slider is the outline width; the stepper the outline's transparency.
  mode(&QKDrawingViewController::seUpforStrokeEditing);
  slider->setValue(2);
  slider->sendActionsForControlEvents(kit::ControlEventValueChanged);
  const double stepperBefore = stepper->value();
  tapView(stepper->decreaseButton());
  backend_->advance(0.3);
  EXPECT_DOUBLE_EQ(slider->value(), 2) << "the outline width is not a transparency";
  EXPECT_DOUBLE_EQ(stepper->value(), stepperBefore - 10);
  EXPECT_NEAR(tv->alpha(), 0.52, 1e-9);
}

TEST_F(TextToolTest, FontUnderlineAndAlignmentButtons) {
  openPanel();
  auto sticker = addSticker("Line one");
  auto tv = sticker->labelTextView();

  auto font = kit::Font::named("Helvetica-Bold", 14);
  ASSERT_TRUE(font);
  const double widthBefore = tv->bounds().width();
  editor_->fontPickerViewDidSelectFont(*editor_->fontPickerView(), font);
  backend_->advance(0.1);
  EXPECT_EQ(tv->fontName(), "Helvetica-Bold");
  EXPECT_EQ(editor_->defaultFontName(), "Helvetica-Bold");
  EXPECT_NE(tv->bounds().width(), widthBefore) << "the sticker is wrapped to the new face";
  EXPECT_EQ(layerOf(sticker)->imageView()->bounds().size, tv->bounds().size);

  // Single alternates between single and thick; double is 9; none is 0.
  struct Press {
    void (QKDrawingViewController::*button)();
    long underline;
  };
  for (const Press& p : {Press{&QKDrawingViewController::setUnderlineStyleSingle, 1},
                         Press{&QKDrawingViewController::setUnderlineStyleSingle, 2},
                         Press{&QKDrawingViewController::setUnderlineStyleSingle, 1},
                         Press{&QKDrawingViewController::setUnderlineStyleDouble, 9},
                         Press{&QKDrawingViewController::setUnderlineStyleNone, 0}}) {
    ((*editor_).*(p.button))();
    EXPECT_EQ(tv->underline(), p.underline);
    EXPECT_EQ(editor_->defaultUnderlineStyle(), p.underline);
  }

  // The alignment holds through typing and restyling, and is what the text reads back.
  editor_->setTextAlignRight(nullptr);
  EXPECT_EQ(editor_->currentTextAligment(), 2);
  tv->becomeFirstResponder();
  backend_->typeText("!");
  editor_->pickerView()->selectCellAtIndex(30);
  EXPECT_EQ(tv->alignment(), kit::TextAlignment::Right);
  EXPECT_EQ(tv->textAlignment(), kit::TextAlignment::Right);
  // A value that is none of the three reads (and is set) as centred.
  tv->setAlignment(kit::TextAlignment::Justified);
  editor_->setUpTextToolPickersValues();
  EXPECT_EQ(tv->alignment(), kit::TextAlignment::Center);
  EXPECT_EQ(editor_->currentTextAligment(), 1);
}

// Ctrl+Z while typing undoes the typing; once the keyboard is closed, it undoes the editor's
// steps (here the addition, which parks the sticker).
// Pixels of a box (window points at scale 1) that differ between two pictures.
int differingPixels(const kit::Ref<kit::Image>& a, const kit::Ref<kit::Image>& b, const kit::Rect& box) {
  const kit::Rect r = box.integral().intersection(kit::Rect(0, 0, a->pixelWidth(), a->pixelHeight()));
  int n = 0;
  for (int y = int(r.minY()); y < int(r.maxY()); ++y)
    for (int x = int(r.minX()); x < int(r.maxX()); ++x) {
      const kit::RGBA8 p = a->colorAt(x, y), q = b->colorAt(x, y);
      if (std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 24) ++n;
    }
  return n;
}

// The caret of the sticker being typed in: drawn at the text view's own caret rectangle, solid
// after each key, then off and on every half second; never in a picture for a file.
TEST_F(TextToolTest, TheCaretStandsWhereTheKeysPutItBlinksAndStaysOutOfFiles) {
  openPanel();
  tapView(editor_->textButtonAdd());
  backend_->advance(0.1);
  auto sticker = editor_->labels().front();
  auto tv = sticker->labelTextView();
  backend_->typeText("Hello");
  backend_->advance(0.1);
  ASSERT_TRUE(tv->isEditing());
  // Where the caret of the selection may be drawn: a caret shown this small is widened to two
  // window points and kept four inside the text's edges.
  auto caretBox = [&] {
    return tv->convertRectToView(tv->caretRectForPosition(tv->selectedRange().location), nullptr).insetBy(-7, -1);
  };
  const kit::Rect around = sticker->convertRectToView(sticker->bounds(), nullptr);
  // What blinks in the sticker is the caret's box and nothing else.
  auto onlyCaretChanged = [&](const kit::Ref<kit::Image>& on, const kit::Ref<kit::Image>& off, const kit::Rect& box) {
    const int inBox = differingPixels(on, off, box);
    // The sticker is shown at a tenth of its size: the caret is still two points wide.
    EXPECT_GE(inBox, int(box.height()) + 8) << "the caret shows in one and not the other";
    EXPECT_EQ(differingPixels(on, off, around), inBox) << "nothing else in the sticker changed";
  };

  const kit::Rect atEnd = caretBox();
  auto on = backend_->render(1);
  backend_->advance(0.5);
  auto off = backend_->render(1);
  onlyCaretChanged(on, off, atEnd);
  backend_->advance(0.5);
  EXPECT_EQ(differingPixels(backend_->render(1), on, around), 0) << "on again";

  // Left while the caret is off: solid at once, one letter back.
  backend_->advance(0.5);
  backend_->pressKey(kit::KeyCode::Left);
  const kit::Rect moved = caretBox();
  EXPECT_LT(moved.midX(), atEnd.midX() - 2);
  onlyCaretChanged(backend_->render(1), off, moved);

  // Typing puts it after the new letter.
  backend_->advance(0.5);
  backend_->typeText("!");
  backend_->advance(0.05);
  ASSERT_EQ(tv->text(), "Hell!o");
  const kit::Rect typed = caretBox();
  EXPECT_GT(typed.midX(), moved.midX() + 2);
  on = backend_->render(1);
  backend_->advance(0.5);
  onlyCaretChanged(on, backend_->render(1), typed);

  // A click on the text: the caret goes before the letter clicked.
  backend_->advance(0.5);
  off = backend_->render(1);
  backend_->tap(tv->convertPointToView(tv->caretRectForPosition(1).center(), nullptr));
  backend_->advance(0.05);
  ASSERT_EQ(tv->selectedRange().location, 1u);
  const kit::Rect clicked = caretBox();
  EXPECT_LT(clicked.midX(), moved.midX() - 2);
  on = backend_->render(1);
  backend_->advance(0.5);
  onlyCaretChanged(on, backend_->render(1), clicked);

  // A picture for a file (as a save's flattened image) while the caret shows on screen: the
  // caret's place is as with the typing ended.
  backend_->advance(0.5);
  auto container = editor_->layerContainerView();
  const kit::Rect inContainer =
      tv->convertRectToView(tv->caretRectForPosition(tv->selectedRange().location), container).insetBy(-2, -2);
  auto typing = kit::renderViewToImage(container, 1);
  tv->resignFirstResponder();
  backend_->advance(0.5);
  auto ended = kit::renderViewToImage(container, 1);
  ASSERT_TRUE(typing && ended);
  EXPECT_EQ(differingPixels(typing, ended, inContainer), 0);
}

TEST_F(TextToolTest, KeyboardUndoWhileTypingUndoesTheTyping) {
  openPanel();
  tapView(editor_->textButtonAdd());
  backend_->advance(0.1);
  auto sticker = editor_->labels().front();
  backend_->typeText("Hello");
  backend_->typeText(" world");
  backend_->pressKey(kit::KeyCode::Left);
  backend_->typeText("s");
  auto tv = sticker->labelTextView();
  ASSERT_EQ(tv->text(), "Hello worlsd");
  backend_->pressKey(kit::KeyCode::Undo, kTextCtrl);
  EXPECT_EQ(tv->text(), "Hello world");
  backend_->pressKey(kit::KeyCode::Undo, kTextCtrl);
  EXPECT_EQ(tv->text(), "") << "one run of typing is one step";
  EXPECT_NE(sticker->center(), kTextParked) << "the sticker itself stays";
  backend_->pressKey(kit::KeyCode::Redo, kTextCtrl);
  EXPECT_EQ(tv->text(), "Hello world");
  backend_->advance(0.1);
  EXPECT_EQ(layerOf(sticker)->imageView()->bounds().size, tv->bounds().size) << "the layer follows the undone text";

  sticker->doneBtnFromKeyboardClicked();
  backend_->advance(0.5);
  tapView(editor_->resizeOkButton());
  backend_->advance(0.5);
  backend_->pressKey(kit::KeyCode::Undo, kTextCtrl);
  backend_->advance(0.1);
  EXPECT_EQ(sticker->center(), kTextParked);
}

// A photo imported while a sticker is being edited is the last step: undo takes the photo away
// and leaves the sticker; the next undo takes the sticker. The same for a chosen design, and for
// any picture whose creation step is registered while the sticker is still edited.
TEST_F(TextToolTest, UndoAfterAPictureAddedWhileEditingAStickerTakesThePicture) {
  for (const char* how : {"photo", "design", "registered while editing"}) {
    SCOPED_TRACE(how);
    openPanel();
    auto sticker = addSticker(how);
    ASSERT_EQ(editor_->currentlyEditingLabel(), sticker);
    const kit::Point stickerAt = sticker->center();
    if (how == std::string("photo")) {
      editor_->addPhoto(solidImage({600, 400}, kit::Color::blue()));
    } else if (how == std::string("design")) {
      editor_->addDesignPicture(solidImage({300, 300}, kit::Color::green()));
    } else {
      auto view = addImageLayer(kit::Rect(100, 1200, 300, 300))->imageView();
      editor_->setTranslateOfViewUndoTranslate(view->center(), view, kTextParked);
    }
    backend_->runDue();  // the creation's undo step is registered on the next turn
    auto picture = editor_->layers().front()->imageView();
    ASSERT_TRUE(picture->image());
    ASSERT_NE(picture->center(), kTextParked);
    editor_->undoNew();
    backend_->advance(0.5);
    EXPECT_EQ(picture->center(), kTextParked) << "the picture is taken away";
    EXPECT_EQ(sticker->center(), stickerAt) << "the sticker stays";
    EXPECT_NE(layerOf(sticker)->imageView()->center(), kTextParked);
    editor_->undoNew();
    backend_->advance(0.5);
    EXPECT_EQ(sticker->center(), kTextParked) << "then the sticker";
    editor_->redoNew();
    editor_->redoNew();
    backend_->advance(0.5);
    EXPECT_EQ(sticker->center(), stickerAt);
    EXPECT_NE(picture->center(), kTextParked) << "redo brings both back";
    editor_->closeAllViewsFast();
    backend_->advance(0.5);
  }
}

// Typing into a sticker whose keyboard is still open after another layer was selected keeps
// that sticker's own layer over it; the selected layer is left alone.
TEST_F(TextToolTest, TypingFitsTheStickersOwnLayerNotTheSelectedOne) {
  auto picture = addImageLayer(kit::Rect(100, 1200, 300, 300));
  openPanel();
  tapView(editor_->textButtonAdd());
  backend_->advance(0.1);
  auto sticker = editor_->labels().front();
  backend_->typeText("Mine");
  backend_->advance(0.1);
  editor_->nilTextEditingLabel();
  editor_->setActiveLayerIndex(1);
  ASSERT_EQ(editor_->activeLayer(), picture);
  const kit::Rect pictureFrame = picture->imageView()->frame();
  backend_->typeText(" too");
  backend_->advance(0.1);
  EXPECT_EQ(sticker->labelTextView()->text(), "Mine too");
  EXPECT_EQ(picture->imageView()->frame(), pictureFrame);
  EXPECT_EQ(layerOf(sticker)->imageView()->bounds().size, sticker->labelTextView()->bounds().size);
}

// Every new sticker starts at the same spot, and deleted ones all share the parking point: each
// text layer still saves, and opens with, its own text.
TEST_F(TextToolTest, StickersSharingASpotEachSaveAndOpenWithTheirOwnText) {
  openPanel();
  auto first = addSticker("First words");
  auto second = addSticker("Second words");
  auto third = addSticker("Third words");
  ASSERT_EQ(first->center(), second->center());
  // The third is deleted: parked with its layer, it still saves its own text.
  editor_->setActiveLayerIndex(0);
  editor_->setCurrentlyEditingLabel(third);
  editor_->resizeDeleteButtonPressed();
  backend_->advance(0.5);
  ASSERT_EQ(third->center(), kTextParked);
  ASSERT_TRUE(editor_->saveCurrentDrawing());

  const std::string folder = editor_->photoDirectory();
  std::map<std::string, std::string> saved;  // layer id -> text
  for (auto& s : {first, second, third}) {
    const std::string id = layerOf(s)->layerID();
    auto state = kit::KeyedUnarchiver::unarchiveObjectWithFile(folder + "/" + id + "Label.txt");
    ASSERT_EQ(state.kind(), kit::ArchiveValue::Kind::Dictionary) << id;
    const auto& text = state.dictionary().at("labelText");
    saved[id] = text.string();
    EXPECT_EQ(saved[id], s->labelTextView()->text());
  }

  const std::string id = editor_->drawingID();
  auto reopened = std::make_shared<QKDrawingViewController>();
  reopened->setDelegate(opener_);
  reopened->setDrawingID(id);
  backend_->setRootViewController(reopened);
  backend_->advance(3);
  ASSERT_EQ(reopened->labels().size(), 3u);
  for (auto& layer : reopened->layers()) {
    if (layer->layerName() != "Text") continue;
    auto stickers = reopened->stickersOfLayer(layer);
    ASSERT_EQ(stickers.size(), 1u) << layer->layerID();
    EXPECT_EQ(stickers.front()->labelTextView()->text(), saved[layer->layerID()]);
  }

  // Looking at a sticker (the text panel reads its style into the controls) is no edit.
  reopened->showEmojiTextTool(nullptr);
  backend_->advance(0.5);
  reopened->setActiveLayerWithIndex(1);  // "Second words" (the front one is parked)
  backend_->advance(1);
  ASSERT_TRUE(reopened->currentlyEditingLabel());
  EXPECT_FALSE(reopened->pickerView()->isHidden());
  EXPECT_FALSE(reopened->didUserMakeChanges());
}

// What the user does to a sticker right after opening stays: nothing saved is put back later.
TEST_F(TextToolTest, AStickerMovedOrRealignedRightAfterOpeningKeepsWhatTheUserDid) {
  openPanel();
  auto sticker = addSticker("Moved soon");
  editor_->setTextAlignRight(nullptr);
  ASSERT_EQ(sticker->labelTextView()->alignment(), kit::TextAlignment::Right);
  editor_->closeAllViews();
  backend_->advance(0.5);
  ASSERT_TRUE(editor_->saveCurrentDrawing());
  const kit::Point saved = sticker->center();
  const std::string id = editor_->drawingID();

  struct Case {
    const char* what;
    std::function<void()> act;
    bool moves;
    kit::TextAlignment alignment;
  } cases[] = {
      {"dragged",
       [this] {
         const kit::Point p = toWindow(editor_->labels().front()->center());
         backend_->tap(p);
         backend_->advance(0.1);
         backend_->drag(p, {p.x + 40, p.y + 30});
       },
       true, kit::TextAlignment::Right},
      {"aligned left",
       [this] {
         editor_->showEmojiTextTool(nullptr);
         backend_->advance(0.3);
         editor_->setCurrentlyEditingLabel(editor_->labels().front());
         editor_->setTextAlignLeft(nullptr);
       },
       false, kit::TextAlignment::Left},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto reopened = std::make_shared<QKDrawingViewController>();
    reopened->setDelegate(opener_);
    reopened->setDrawingID(id);
    backend_->setRootViewController(reopened);
    editor_ = reopened;
    backend_->advance(0.1);
    ASSERT_EQ(reopened->labels().size(), 1u);
    auto loaded = reopened->labels().front();
    ASSERT_EQ(loaded->center(), saved);
    c.act();  // within the first second
    const kit::Point done = loaded->center();
    const kit::TextAlignment aligned = loaded->labelTextView()->alignment();
    backend_->advance(3);
    EXPECT_EQ(loaded->center(), done);
    EXPECT_EQ(loaded->labelTextView()->alignment(), aligned);
    EXPECT_EQ(done != saved, c.moves);
    EXPECT_EQ(aligned, c.alignment);
  }
}

// A sticker keeps its delegate; leaving the editor must still free it (and all it holds).
TEST_F(TextToolTest, AnEditorWithStickersIsFreedOnceReleased) {
  openPanel();
  addSticker("Kept?");
  kit::Weak<QKDrawingViewController> weak = editor_;
  editor_->clearCacheTemp();
  backend_->setRootViewController(std::make_shared<kit::ViewController>());
  backend_->advance(3);
  editor_.reset();
  backend_->advance(0.1);
  EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace layers_test
