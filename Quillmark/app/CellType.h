#pragma once
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>

#include "Quillmark/app/Reusable.h"
#include "Quillmark/app/TableCellStyle.h"

namespace quillmark {

// The cell class a row creates, as a value: its type, its description and, when the class
// can be built from a style and a reuse identifier, a factory for it. The factory's result
// points to an object of exactly that class.
struct CellType {
  std::type_index type = typeid(void);
  std::string typeDescription;
  std::function<std::shared_ptr<void>(TableCellStyle, const std::string& reuseIdentifier)> make;

  template <Reusable T>
  static CellType of() {
    CellType c;
    c.type = typeid(T);
    c.typeDescription = T::typeDescription();
    if constexpr (std::is_constructible_v<T, TableCellStyle, const std::string&>)
      c.make = [](TableCellStyle style, const std::string& id) -> std::shared_ptr<void> {
        return std::make_shared<T>(style, id);
      };
    return c;
  }
  template <class T>
  bool is() const {
    return type == std::type_index(typeid(T));
  }
  friend bool operator==(const CellType& a, const CellType& b) { return a.type == b.type; }
};

}  // namespace quillmark
