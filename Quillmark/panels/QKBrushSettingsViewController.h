#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "Quillmark/panels/QKBrushSettingsViewControllerDelegate.h"
#include "kit/ui/CollectionView.h"
#include "kit/ui/GestureRecognizer.h"
#include "kit/ui/ViewController.h"

namespace kit {
class Button;
class Label;
class NavigationBar;
class SwipeGestureRecognizer;
}  // namespace kit

namespace quillmark {

// The bottom panel from which the user adds a built-in picture: one of the 103 wallpapers
// ("brandWallpaper") or one of the 78 brand designs (any other tab name, titled "Stickers").
// A row of previews; tapping one stores its resource name under "DESIGN_PATTERN_IMAGE_NAME"
// and tells the delegate. A downward swipe or the close control asks to close the panel.
//
// The opener keeps only the panel's view: while that view is in a window it keeps the
// panel alive; once it leaves, the panel lets go, its title cycle stops and it goes.
// Previews are read in the background and cached; a missing one leaves its cell empty.
class QKBrushSettingsViewController : public kit::ViewController,
                                      public kit::CollectionViewDataSource,
                                      public kit::CollectionViewDelegateFlowLayout,
                                      public kit::GestureRecognizerDelegate {
 public:
  static constexpr const char* kStoryboardIdentifier = "EmojiBarView";
  static constexpr const char* kCellIdentifier = "Cell";
  static constexpr int64_t kWallpaperCount = 103;
  static constexpr int64_t kBrandDesignCount = 78;
  static constexpr double kTitleCycle = 5.1;

  QKBrushSettingsViewController() = default;
  ~QKBrushSettingsViewController() override;

  const std::string& tabName() const { return tabName_; }
  void setTabName(const std::string& t) { tabName_ = t; }
  std::optional<kit::IndexPath> selectedPickerItemIndexPath() const { return selected_; }
  void setSelectedPickerItemIndexPath(std::optional<kit::IndexPath> p) { selected_ = p; }
  kit::Ref<kit::CollectionView> collectionView() const { return collectionView_.lock(); }
  int64_t heightValue() const { return heightValue_; }
  void setHeightValue(int64_t h) { heightValue_ = h; }
  kit::Ref<kit::NavigationBar> navigationBar() const { return navigationBar_; }
  // The title shown in the bar.
  std::string navigationTitle() const;
  // The scene's second title label; the scene leaves it unconnected (null).
  kit::Ref<kit::Label> navigationLabel() const { return navigationLabel_; }
  void setNavigationLabel(kit::Ref<kit::Label> l) { navigationLabel_ = std::move(l); }
  const std::string& sizetitle() const { return sizetitle_; }
  kit::Ref<kit::Button> closeButton() const { return closeButton_; }
  // Held weakly.
  kit::Ref<QKBrushSettingsViewControllerDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const kit::Weak<QKBrushSettingsViewControllerDelegate>& d) { delegate_ = d; }
  bool isWallpaperTab() const { return tabName_ == "brandWallpaper"; }
  // Whether the title cycle has a run pending.
  bool isTitleCycleRunning() const { return titleTask_ != 0; }

  // The preview resource and the stored name of an item.
  std::string previewNameForItem(int64_t item) const;
  std::string designNameForItem(int64_t item) const;

  void loadView() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidLayoutSubviews() override {}

  void setUpAnimationIndexActiveCollectionView(int64_t index, bool active, kit::CollectionView* collectionView);
  void swipeDownMenuCloseCall(kit::GestureRecognizer& gesture);
  void closeMenu();
  void animateTitle();
  void changeTitleforNewValue();
  void removeSubViewsOfView(const kit::Ref<kit::View>& view);
  kit::Color getUIColorObjectFromHexStringAlpha(const std::string& hex, double alpha) const;
  static uint32_t intFromHexString(const std::string& hex);

  // The grid's questions.
  int64_t numberOfSectionsInCollectionView(kit::CollectionView&) override { return 1; }
  int64_t collectionViewNumberOfItemsInSection(kit::CollectionView&, int64_t) override;
  kit::Ref<kit::CollectionViewCell> collectionViewCellForItemAtIndexPath(kit::CollectionView&,
                                                                        const kit::IndexPath&) override;
  std::optional<kit::Size> collectionViewLayoutSizeForItemAtIndexPath(kit::CollectionView&, kit::CollectionViewLayout&,
                                                                       const kit::IndexPath&) override;
  std::optional<kit::EdgeInsets> collectionViewLayoutInsetForSectionAtIndex(kit::CollectionView&,
                                                                            kit::CollectionViewLayout&, int64_t) override;
  void collectionViewDidSelectItemAtIndexPath(kit::CollectionView&, const kit::IndexPath&) override;
  bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(kit::GestureRecognizer&,
                                                                         kit::GestureRecognizer&) override {
    return true;
  }

  // Called by the panel's view as it enters or leaves a window.
  void viewDidMoveToWindow(bool inWindow);

 private:
  void stopTitleCycle();
  std::string tabName_;
  std::optional<kit::IndexPath> selected_;
  kit::Weak<kit::CollectionView> collectionView_;
  int64_t heightValue_ = 0;
  kit::Ref<kit::NavigationBar> navigationBar_;
  kit::Ref<kit::Label> navigationLabel_;
  kit::Ref<kit::Button> closeButton_;
  kit::Weak<QKBrushSettingsViewControllerDelegate> delegate_;
  std::string sizetitle_;
  bool stopTitleSwitch_ = false;
  bool reloadTitleSwitch_ = false;
  kit::TaskID titleTask_ = 0;
  kit::Ref<kit::SwipeGestureRecognizer> swipe_;
};

}  // namespace quillmark
