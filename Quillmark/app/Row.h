#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quillmark/app/Subtitle.h"

namespace quillmark {

// A table row: a title, an optional subtitle and an optional action that receives the row.
// Rows are shared objects (made with std::make_shared): actions that a row queues itself keep
// it alive until they have run.
class Row : public std::enable_shared_from_this<Row> {
 public:
  using Action = std::function<void(Row&)>;

  virtual ~Row() = default;
  virtual std::string title() const = 0;
  virtual std::optional<Subtitle> subtitle() const = 0;
  virtual Action action() const = 0;

  // The default row equality: equal titles and equal subtitles (two absent ones are equal).
  bool hasEqualTitleAndSubtitle(const Row& other) const {
    return title() == other.title() && subtitle() == other.subtitle();
  }

 protected:
  // Queues a task on the main queue that calls the action (read when the task runs) with this
  // row. A row that is not held by a shared pointer queues nothing.
  void queueAction();
};

}  // namespace quillmark
