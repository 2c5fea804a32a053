#pragma once

namespace quillmark {

// A class of the palette's module with no state and no operations; nothing uses it. It is
// kept so that the module offers every class it declares.
class CalculateFunctions {};

}  // namespace quillmark
