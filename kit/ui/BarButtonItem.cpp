/*
 * Makes a new titled item for each standard kind and moves the caller's action into it; Done and
 * Save get the Done style, the others Plain.
 */
#include "kit/ui/BarButtonItem.h"

namespace kit {

Ref<BarButtonItem> BarButtonItem::systemItem(BarButtonSystemItem item, Action action) {
  switch (item) {
    case BarButtonSystemItem::Done:
      return std::make_shared<BarButtonItem>("Done", BarButtonItemStyle::Done, std::move(action));
    case BarButtonSystemItem::Cancel:
      return std::make_shared<BarButtonItem>("Cancel", BarButtonItemStyle::Plain, std::move(action));
    case BarButtonSystemItem::Edit:
      return std::make_shared<BarButtonItem>("Edit", BarButtonItemStyle::Plain, std::move(action));
    case BarButtonSystemItem::Save:
      return std::make_shared<BarButtonItem>("Save", BarButtonItemStyle::Done, std::move(action));
    case BarButtonSystemItem::Add:
      return std::make_shared<BarButtonItem>("+", BarButtonItemStyle::Plain, std::move(action));
  }
  // Reached only by a value outside the enumerators, so callers that cast integers can get null.
  return nullptr;
}

}  // namespace kit
