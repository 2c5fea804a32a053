# The sources that interpret bytes from outside (property lists, archives, preferences, picture
# codecs (the PNG encoder too, whose files other programs read), the string forms of geometry and colours, text and its editing, the layer record, the
# project store, the gallery's look at a project and the editor's open path), relative to the
# source tree. The fuzz build (fuzz/engine) recompiles them with coverage and the sanitizers and
# links everything else from the main build, whose libraries therefore keep each of them a
# member of its own: the main build leaves them out of its unity batches.
set(QM_FUZZ_READERS
  kit/foundation/BinaryPlist.cpp kit/foundation/KeyedArchiver.cpp kit/foundation/UserDefaults.cpp
  kit/foundation/UTF8.cpp kit/foundation/Geometry.cpp
  kit/graphics/Image.cpp kit/graphics/PngDecoder.cpp
  kit/graphics/PngEncoder.cpp kit/graphics/PngFilters.cpp kit/graphics/RunDeflate.cpp kit/graphics/Color.cpp kit/graphics/ColorCoding.cpp
  kit/graphics/Font.cpp kit/graphics/AttributedString.cpp kit/graphics/TextLayout.cpp kit/graphics/TextPango.cpp
  kit/ui/TextView.cpp
  Quillmark/canvas/QKDrawingLayer.cpp Quillmark/canvas/HexColor.cpp
  Quillmark/editor/QKProjectStore.cpp Quillmark/editor/QKDrawingViewController+Persistence.cpp
  Quillmark/app/QKDrawingsViewController.cpp)
