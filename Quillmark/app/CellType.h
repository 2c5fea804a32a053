#pragma once
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>

#include "Quillmark/app/Reusable.h"
#include "Quillmark/app/TableCellStyle.h"
#include "kit/ui/TableViewCell.h"

namespace quillmark {

// The cell class a row creates, as a value: its type, its description and, when the class
// can be built from a style and a reuse identifier, a factory for it. The factory's result
// points to an object of exactly that class. For table cells of the view toolkit there is
// also a factory that answers the cell as such, and a way back from such a cell to the
// untyped pointer that the row's customisation expects (null for a cell of another class).
struct CellType {
  std::type_index type = typeid(void);
  std::string typeDescription;
  std::function<std::shared_ptr<void>(TableCellStyle, const std::string& reuseIdentifier)> make;
  std::function<kit::Ref<kit::TableViewCell>(TableCellStyle, const std::string& reuseIdentifier)> makeTableCell;
  std::function<std::shared_ptr<void>(const kit::Ref<kit::TableViewCell>&)> exactCell;

  template <Reusable T>
  static CellType of() {
    CellType c;
    c.type = typeid(T);
    c.typeDescription = T::typeDescription();
    if constexpr (std::is_constructible_v<T, TableCellStyle, const std::string&>)
      c.make = [](TableCellStyle style, const std::string& id) -> std::shared_ptr<void> {
        return std::make_shared<T>(style, id);
      };
    if constexpr (std::is_base_of_v<kit::TableViewCell, T>) {
      if constexpr (std::is_constructible_v<T, TableCellStyle, const std::string&>)
        c.makeTableCell = [](TableCellStyle style, const std::string& id) -> kit::Ref<kit::TableViewCell> {
          return std::make_shared<T>(style, id);
        };
      c.exactCell = [](const kit::Ref<kit::TableViewCell>& cell) -> std::shared_ptr<void> {
        return std::dynamic_pointer_cast<T>(cell);
      };
    }
    return c;
  }
  template <class T>
  bool is() const {
    return type == std::type_index(typeid(T));
  }
  friend bool operator==(const CellType& a, const CellType& b) { return a.type == b.type; }
};

}  // namespace quillmark
