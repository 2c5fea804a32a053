#pragma once
#include <cstdint>

namespace quillmark {

// What the layers strip reports. Indexes of setActiveLayerWithIndex and
// changeVisabilityAtIndex count every layer of the list (parked ones too); the positions of
// reorderLayersFromTo count only the layers the strip shows.
class QKLayersViewControllerDelegate {
 public:
  virtual ~QKLayersViewControllerDelegate() = default;
  virtual void setActiveLayerWithIndex(int64_t index) = 0;
  // The strip's add and transform actions; a delegate without an answer does nothing.
  virtual void addNewLayerAndUpdate() {}
  virtual void activateLayerAtPoint(double point) = 0;
  virtual void reorderLayersFromTo(int64_t from, int64_t to) = 0;
  virtual void quickTransformActionCall() {}
  virtual void changeVisabilityAtIndex(int64_t index) = 0;
};

}  // namespace quillmark
