#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kit/foundation/Ref.h"
#include "kit/foundation/RunLoop.h"

namespace kit {

class Image;

// One representation of an item: text or bytes.
using PasteboardValue = std::variant<std::string, std::vector<uint8_t>>;
// One item on the pasteboard: its representations by type key (kTextType, kPNGType, or a key
// another program agreed on, such as a story composer's sticker keys).
using PasteboardItem = std::map<std::string, PasteboardValue>;

struct PasteboardOptions {
  // When the items go, as a time on the main run loop's clock (RunLoop::main().now()).
  std::optional<double> expirationDate;
  // Items that stay inside the application (never handed to the desktop clipboard).
  bool localOnly = false;

  static PasteboardOptions expiringIn(double seconds) {
    PasteboardOptions o;
    o.expirationDate = RunLoop::main().now() + seconds;
    return o;
  }
};

// The desktop's clipboard as the pasteboard sees it (the window backend provides one).
struct DesktopClipboard {
  std::function<void(const std::string&)> setText;
  std::function<std::string()> text;
};

// The application's general pasteboard: a list of items, each a map from type key to value,
// replaced as a whole. Items written with an expiration date are removed when the run loop's
// clock reaches it, whether anyone looks or not. Where the desktop has a clipboard, the text
// of the first item that carries text is copied there too (and taken back on expiry or
// clearing when the clipboard still holds it).
class Pasteboard {
 public:
  static constexpr const char* kTextType = "public.utf8-plain-text";
  static constexpr const char* kPNGType = "public.png";

  static Pasteboard& general();
  // The desktop clipboard to mirror text into; an empty one turns mirroring off.
  static void setDesktopClipboard(DesktopClipboard clipboard);

  // The current items (none once they expired).
  std::vector<PasteboardItem> items();
  size_t numberOfItems() { return items().size(); }
  void setItems(std::vector<PasteboardItem> items, const PasteboardOptions& options = {});
  // The options the current items were written with.
  const PasteboardOptions& options() const { return options_; }
  // Grows by one with every change of the items, expiry included.
  int64_t changeCount() const { return changeCount_; }

  // One-item conveniences.
  std::optional<std::string> string();
  void setString(const std::string& text);
  // The first item's PNG representation, decoded.
  Ref<Image> image();
  // Puts the image as one PNG item; false (and nothing changed) when it cannot be encoded.
  bool setImage(const Ref<Image>& image);

 private:
  Pasteboard() = default;
  void expireIfDue();
  void replace(std::vector<PasteboardItem> items, const PasteboardOptions& options);
  void mirrorToDesktop();

  std::vector<PasteboardItem> items_;
  PasteboardOptions options_;
  int64_t changeCount_ = 0;
  TaskID expiry_ = 0;
  std::string desktopText_;  // what we last put on the desktop clipboard
};

}  // namespace kit
