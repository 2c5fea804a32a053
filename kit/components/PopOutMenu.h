#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "kit/ui/Button.h"

namespace kit {

// A round button that opens into a ring of round icon buttons around itself. Tapping it
// opens or closes the ring; tapping an icon closes the ring and reports the icon's index.
// While open the menu is moved by `offsetAfterOpened`, and the icons pop out one after the
// other. The icons lie on an arc that starts at `startAngle` (0 = straight up, clockwise) and
// spans `layoutAngle` radians.
class PopOutMenu : public Button {
 public:
  static constexpr double kIconButtonSide = 34;
  // The pop-out and the close animations; with one-by-one pop-out each icon waits
  // kPopOutStagger longer than the one before it.
  static constexpr double kPopOutDuration = 0.2;
  static constexpr double kPopOutStagger = 0.02;
  static constexpr double kCloseDuration = 0.15;

  explicit PopOutMenu(const Rect& frame);
  static Ref<PopOutMenu> create(const Rect& frame) { return std::make_shared<PopOutMenu>(frame); }

  // The centre button: its size (kept centred), the look of its icon (0 the icon as drawn,
  // 1 tinted white, 2 tinted white on a ring), its colour and icon.
  void setCenterButtonSize(Size size);
  int centerIconType() const { return centerIconType_; }
  void setCenterIconType(int type);
  Color mainColor() const { return mainColor_; }
  void setMainColor(const Color& color);
  Ref<Image> centerIcon() const { return centerIcon_; }
  void setCenterIcon(Ref<Image> icon);
  Point offsetAfterOpened() const { return offset_; }
  void setOffsetAfterOpened(Point offset) { offset_ = offset; }
  bool showsButtonsOneByOne() const { return oneByOne_; }
  void setShowsButtonsOneByOne(bool on) { oneByOne_ = on; }

  // The ring's icons, in order (empty images give empty buttons). Closes the menu first.
  void loadButtonsWithIcons(const std::vector<Ref<Image>>& icons, double startAngle, double layoutAngle);
  size_t iconCount() const { return items_.size(); }
  // The icon button at `index` (null outside the list), and where its centre lies while the
  // menu is open, in the menu's own coordinates.
  Ref<Button> iconButtonAtIndex(size_t index) const;
  Point openCenterOfIcon(size_t index) const;
  double ringRadius() const { return radius_; }

  // Told the index of the icon tapped, after the menu closed.
  void setClickHandler(std::function<void(int64_t)> handler) { clicked_ = std::move(handler); }
  // Told true when the menu opens and false when it closes.
  void setOpenHandler(std::function<void(bool)> handler) { opened_ = std::move(handler); }

  bool isOpen() const { return open_; }
  void open();
  void close();

  bool pointInside(Point p, const Event* event) const override;

 private:
  void toggle();
  void refreshCenterLook();
  void layoutRing();
  void pressed(size_t index);

  int centerIconType_ = 0;
  Color mainColor_ = Color::fromRGB24(0x212121);
  Ref<Image> centerIcon_;
  Point offset_;
  bool oneByOne_ = false;
  bool open_ = false;
  double startAngle_ = 0, layoutAngle_ = 0, radius_ = 0;
  std::vector<Ref<Button>> items_;
  std::function<void(int64_t)> clicked_;
  std::function<void(bool)> opened_;
};

}  // namespace kit
