#include "Quillmark/canvas/UUIDString.h"

#include "kit/foundation/UUID.h"

namespace quillmark {

std::string UUIDString() { return kit::UUID().UUIDString(); }

}  // namespace quillmark
