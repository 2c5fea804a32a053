/*
 * Keeps the application's pasteboard items, drops them when they expire and copies their text to
 * the desktop clipboard. Every write, clearing and expiry included, goes through replace, which
 * renews the timer, raises the change count and then updates the desktop. Reads go through
 * items(), which first drops what is overdue, so a late timer does not expose old items.
 */
#include "kit/services/Pasteboard.h"

#include "kit/graphics/Image.h"

namespace kit {

namespace {

DesktopClipboard& desktopClipboard() {
  static DesktopClipboard clipboard;
  return clipboard;
}

}  // namespace

Pasteboard& Pasteboard::general() {
  static Pasteboard pasteboard;
  return pasteboard;
}

void Pasteboard::setDesktopClipboard(DesktopClipboard clipboard) {
  desktopClipboard() = std::move(clipboard);
  // The remembered text was put on the former clipboard; kept, it could make mirrorToDesktop clear
  // text on the new one that is not ours.
  general().desktopText_.clear();
}

std::vector<PasteboardItem> Pasteboard::items() {
  expireIfDue();
  return items_;
}

void Pasteboard::setItems(std::vector<PasteboardItem> items, const PasteboardOptions& options) {
  replace(std::move(items), options);
}

void Pasteboard::replace(std::vector<PasteboardItem> items, const PasteboardOptions& options) {
  if (expiry_) RunLoop::main().cancel(expiry_);
  expiry_ = 0;
  items_ = std::move(items);
  options_ = options;
  ++changeCount_;
  if (options_.expirationDate && !items_.empty()) {
    const double delay = *options_.expirationDate - RunLoop::main().now();
    // A date already past leaves an empty pasteboard: the write still counts as one change and can
    // still take our earlier text off the desktop.
    if (delay <= 0) {
      items_.clear();
    } else {
      // Removed on time even when nobody reads the pasteboard again.
      expiry_ = RunLoop::main().after(delay, [this] {
        // Zeroed first because this task is already running and replace would otherwise try to
        // cancel it.
        expiry_ = 0;
        expireIfDue();
      }, this);
    }
  }
  mirrorToDesktop();
}

void Pasteboard::expireIfDue() {
  if (items_.empty() || !options_.expirationDate) return;
  if (RunLoop::main().now() < *options_.expirationDate) return;
  replace({}, {});
}

void Pasteboard::mirrorToDesktop() {
  const auto& clip = desktopClipboard();
  if (!clip.setText) return;
  std::optional<std::string> text;
  if (!options_.localOnly) {
    for (const auto& item : items_) {
      auto it = item.find(kTextType);
      if (it != item.end() && std::holds_alternative<std::string>(it->second)) {
        text = std::get<std::string>(it->second);
        break;
      }
    }
  }
  if (text) {
    clip.setText(*text);
    desktopText_ = *text;
  } else if (!desktopText_.empty()) {
    // Our text leaves the desktop clipboard with our items, unless something else replaced it.
    if (!clip.text || clip.text() == desktopText_) clip.setText("");
    desktopText_.clear();
  }
}

std::optional<std::string> Pasteboard::string() {
  for (const auto& item : items()) {
    auto it = item.find(kTextType);
    if (it != item.end() && std::holds_alternative<std::string>(it->second)) return std::get<std::string>(it->second);
  }
  return std::nullopt;
}

void Pasteboard::setString(const std::string& text) { setItems({{{kTextType, text}}}); }

Ref<Image> Pasteboard::image() {
  for (const auto& item : items()) {
    auto it = item.find(kPNGType);
    // An item whose PNG is missing, not bytes or not decodable is passed over, so a later item can
    // still supply the picture.
    if (it == item.end() || !std::holds_alternative<std::vector<uint8_t>>(it->second)) continue;
    auto decoded = Image::decode(std::get<std::vector<uint8_t>>(it->second));
    if (decoded) return *decoded;
  }
  return nullptr;
}

bool Pasteboard::setImage(const Ref<Image>& image) {
  if (!image) return false;
  auto png = image->pngData();
  if (png.empty()) return false;
  setItems({{{kPNGType, std::move(png)}}});
  return true;
}

}  // namespace kit
