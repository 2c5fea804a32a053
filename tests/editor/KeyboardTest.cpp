// The editor at the keyboard: the undo and redo commands act as the undo and redo buttons;
// Delete and Backspace as the selection's delete button, only where that button is on screen.
#include "LayersTestFixture.h"
#include "Quillmark/canvas/VelaAttributedTextView.h"
#include "Quillmark/panels/SwatchColorPicker.h"
#include "kit/components/PopOutMenu.h"

namespace layers_test {
namespace {

constexpr kit::KeyModifiers kCtrl{.control = true};
constexpr kit::KeyModifiers kCtrlShift{.shift = true, .control = true};

class KeyboardTest : public TwoLayersFixture {
 public:
  void SetUp() override {
    TwoLayersFixture::SetUp();
    editor_->setDidUserMakeChanges(false);
  }
  void tapOn(const kit::Ref<QKDrawingLayer>& layer) {
    backend_->tap(toWindow(layer->imageView()->center()));
    backend_->advance(0.3);
  }
  void confirmSelection() {
    editor_->resizeOKButtonPressed();
    backend_->advance(0.3);
  }
  void askBeforeLeaving() { editor_->cancelConfirmation(); }
  void change() { editor_->setDidUserMakeChanges(true); }
  bool parked(const kit::Ref<QKDrawingLayer>& layer) { return layer->imageView()->center() == kit::Point(4400, 4400); }
  // A text layer with its sticker saying "Hi", tapped: the sticker is being typed in.
  std::pair<kit::Ref<QKDrawingLayer>, kit::Ref<quillmark::VelaStickerLabelView>> typingInSticker() {
    auto added = addTextLayer(kit::Rect(200, 300, 300, 100), "Hi");
    tapOn(added.first);
    return added;
  }
};

TEST_F(KeyboardTest, UndoAndRedoKeysActAsTheButtons) {
  // Nothing to undo: the command changes nothing, not even the selection's state.
  backend_->pressKey(kit::KeyCode::Undo, kCtrl);
  EXPECT_FALSE(editor_->didUserMakeChanges());
  EXPECT_FALSE(editor_->isUserTriggeringUndo());

  const kit::Point home = layer_->imageView()->center();
  tapOn(layer_);
  kit::Point p = toWindow(home);
  backend_->drag(p, {p.x + 40, p.y + 30});
  backend_->advance(0.2);
  const kit::Point moved = layer_->imageView()->center();
  ASSERT_NE(moved, home);
  ASSERT_TRUE(editor_->undoButton()->isEnabled());

  backend_->pressKey(kit::KeyCode::Undo, kCtrl);
  EXPECT_EQ(layer_->imageView()->center(), home);
  EXPECT_FALSE(editor_->undoButton()->isEnabled());
  EXPECT_TRUE(editor_->redoButton()->isEnabled());
  EXPECT_TRUE(editor_->resizingBorderView()->isHidden()) << "as the button: the selection is confirmed first";
  backend_->pressKey(kit::KeyCode::Redo, kCtrlShift);
  EXPECT_EQ(layer_->imageView()->center(), moved);
  EXPECT_TRUE(editor_->undoButton()->isEnabled());
  EXPECT_FALSE(editor_->redoButton()->isEnabled());
  backend_->pressKey(kit::KeyCode::Redo, kCtrl);  // nothing left to redo
  EXPECT_EQ(layer_->imageView()->center(), moved);
}

TEST_F(KeyboardTest, DeleteRemovesTheSelectionOnlyWhereItsButtonWould) {
  struct Case {
    const char* name;
    std::function<void(KeyboardTest&)> before;
    kit::KeyCode key;
    bool deletes;
  };
  const Case cases[] = {
      {"nothing selected", [](KeyboardTest&) {}, kit::KeyCode::Delete, false},
      {"a layer selected by a tap", [](KeyboardTest& t) { t.tapOn(t.layer_); }, kit::KeyCode::Delete, true},
      {"Backspace too", [](KeyboardTest& t) { t.tapOn(t.layer_); }, kit::KeyCode::Backspace, true},
      {"selection confirmed",
       [](KeyboardTest& t) {
         t.tapOn(t.layer_);
         t.confirmSelection();
       },
       kit::KeyCode::Delete, false},
      {"a dialog over the editor",
       [](KeyboardTest& t) {
         t.tapOn(t.layer_);
         t.askBeforeLeaving();
       },
       kit::KeyCode::Delete, false},
  };
  const kit::Rect frame = layer_->imageView()->frame();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (auto& d : kit::AlertDialog::visibleDialogs()) d->hide();
    confirmSelection();
    layer_->imageView()->setFrame(frame);
    editor_->setDidUserMakeChanges(false);
    c.before(*this);
    backend_->pressKey(c.key);
    backend_->advance(0.5);
    EXPECT_EQ(parked(layer_), c.deletes);
    EXPECT_FALSE(parked(back_));
    if (c.deletes) {
      EXPECT_TRUE(editor_->didUserMakeChanges());
      backend_->pressKey(kit::KeyCode::Undo, kCtrl);
      EXPECT_FALSE(parked(layer_)) << "undone like the button's delete";
    }
  }
}

// Ctrl+S saves as the save button does, also while typing in a sticker: the project is
// written and the opener hears it once, however long the key is held; not under a dialog.
TEST_F(KeyboardTest, SaveKeySavesAsTheSaveButton) {
  struct Case {
    const char* name;
    std::function<void(KeyboardTest&)> before;
    int presses;
    bool saves;
  };
  const Case cases[] = {
      {"changes made", [](KeyboardTest& t) { t.change(); }, 1, true},
      {"the key held", [](KeyboardTest& t) { t.change(); }, 5, true},
      {"a dialog over the editor",
       [](KeyboardTest& t) {
         t.change();
         t.askBeforeLeaving();
       },
       1, false},
      {"typing in a sticker",
       [](KeyboardTest& t) {
         auto sticker = t.typingInSticker().second;
         ASSERT_TRUE(sticker->labelTextView()->isFirstResponder());
         t.change();
       },
       1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    log_.clear();
    c.before(*this);
    const std::filesystem::path layerList =
        std::filesystem::path(editor_->drawingsDirectory()) / editor_->drawingID() / "layers.txt";
    for (int i = 0; i < c.presses; ++i) {
      backend_->pressKey(kit::KeyCode::Save, kCtrl);
      backend_->advance(0.005);
    }
    backend_->advance(1);
    EXPECT_EQ(opener_->saved, c.saves ? 1 : 0);
    EXPECT_EQ(logged("Save"), c.saves);
    EXPECT_EQ(std::filesystem::exists(layerList), c.saves) << layerList;
  }
}

TEST_F(KeyboardTest, DeleteWhileTypingEditsTheText) {
  auto [text, sticker] = typingInSticker();
  ASSERT_EQ(editor_->currentlyEditingLabel(), sticker);
  ASSERT_TRUE(sticker->labelTextView()->isFirstResponder());
  backend_->pressKey(kit::KeyCode::Backspace);
  backend_->pressKey(kit::KeyCode::Delete);
  backend_->advance(0.5);
  EXPECT_FALSE(parked(text));
  EXPECT_NE(sticker->center(), kit::Point(4400, 4400));
  EXPECT_LT(sticker->labelTextView()->text().size(), 2u) << "the keys went to the text";
}

// Escape closes whatever panel is open, each by its own closing; typing in a sticker ends
// first (as the keyboard's Done), then the text panel closes; a dialog goes by its Cancel.
TEST_F(KeyboardTest, EscapeClosesTheOpenPanel) {
  auto tap = [&](const kit::Ref<kit::View>& v) {
    ASSERT_TRUE(v && !v->isHidden());
    backend_->tap(v->convertPointToView(v->bounds().center(), nullptr));
    backend_->advance(0.1);
  };
  auto nothingOpen = [&] {
    auto tagged = [&](int tag) { return editor_->view()->viewWithTag(tag) != nullptr; };
    return editor_->activeTabName().empty() && !tagged(QKDrawingViewController::kColorPanelViewTag) &&
           !tagged(QKDrawingViewController::kDesignPickerViewTag) &&
           editor_->importView()->alpha() == 0 && !editor_->roundMenu()->isOpen();
  };
  struct Case {
    const char* name;
    std::function<void()> open;
  };
  // The export menu asks for the photo library first: its question goes by the first Escape.
  for (const Case& c : {
           Case{"text panel", [&] { tap(editor_->textSoloButton()); }},
           Case{"export menu", [&] {
                  tap(editor_->saveSoloButton());
                  backend_->advance(0.6);
                  ASSERT_TRUE(editor_->presentedViewController());
                  backend_->pressKey(kit::KeyCode::Escape);
                  backend_->advance(0.6);
                  ASSERT_FALSE(editor_->presentedViewController());
                }},
           Case{"layers strip", [&] { tap(editor_->layersButton()); }},
           Case{"colour panel", [&] { tap(editor_->pickerSoloButton()); }},
           Case{"wallpapers", [&] { tap(editor_->wallpaperSoloButton()); }},
           Case{"import choice", [&] { tap(editor_->importSoloButton()); }},
           Case{"shape menu", [&] { editor_->roundMenu()->open(); }},
       }) {
    SCOPED_TRACE(c.name);
    backend_->advance(1.5);
    ASSERT_TRUE(nothingOpen());
    c.open();
    backend_->advance(0.6);
    ASSERT_FALSE(nothingOpen());
    backend_->pressKey(kit::KeyCode::Escape);
    backend_->advance(1.5);
    EXPECT_TRUE(nothingOpen()) << editor_->activeTabName();
  }

  // Typing: Escape is the keyboard's Done (the panel shows the sticker's controls), then the
  // panel closes.
  tap(editor_->textSoloButton());
  backend_->advance(0.6);
  tap(editor_->textButtonAdd());
  backend_->advance(0.2);
  auto sticker = editor_->labels().front();
  backend_->typeText("Hi");
  ASSERT_TRUE(sticker->labelTextView()->isFirstResponder());
  backend_->pressKey(kit::KeyCode::Escape);
  backend_->advance(0.6);
  EXPECT_FALSE(sticker->labelTextView()->isFirstResponder());
  EXPECT_EQ(editor_->activeTabName(), "Text");
  EXPECT_FALSE(editor_->pickerView()->isHidden()) << "Done shows the style controls";
  EXPECT_EQ(sticker->labelTextView()->text(), "Hi");
  backend_->pressKey(kit::KeyCode::Escape);
  backend_->advance(1);
  EXPECT_TRUE(nothingOpen());
  EXPECT_TRUE(editor_->textBlackOverview()->isHidden());
  EXPECT_EQ(sticker->labelTextView()->text(), "Hi");

  // The leaving question: Escape is its Cancel; the editor stays.
  editor_->markChanged();
  askBeforeLeaving();
  ASSERT_EQ(kit::AlertDialog::visibleDialogs().size(), 1u);
  backend_->pressKey(kit::KeyCode::Escape);
  backend_->advance(0.5);
  EXPECT_TRUE(kit::AlertDialog::visibleDialogs().empty());
  EXPECT_TRUE(editor_->didUserMakeChanges());
  EXPECT_EQ(editor_->labels().front(), sticker);
}

}  // namespace
}  // namespace layers_test
