#include "Quillmark/app/Row.h"
#include "Quillmark/app/RowCompatibility.h"  // compiled with the rows it describes

#include "kit/foundation/RunLoop.h"

namespace quillmark {

void Row::queueAction() {
  auto self = weak_from_this().lock();
  if (!self) return;
  kit::MainQueue::async([self] {
    if (auto action = self->action()) action(*self);
  });
}

}  // namespace quillmark
