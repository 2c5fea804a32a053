#pragma once
// The sticker fonts the canvas tests ask for by name, mapped to faces installed here.
#include "kit/graphics/FontMap.h"

namespace qmtest {

inline void registerStickerFonts() {
  kit::FaceSpec noteworthy;
  noteworthy.family = "Comic Neue";
  noteworthy.weight = 700;
  noteworthy.postScriptName = "ComicNeue-Bold";
  kit::FontMap::shared().registerFont("Noteworthy-Bold", "Noteworthy", noteworthy);
}

inline void registerBaskervilleBoldItalic() {
  kit::FaceSpec baskerville;
  baskerville.family = "Linux Libertine O";
  baskerville.weight = 700;
  baskerville.slant = kit::FontSlant::Italic;
  baskerville.postScriptName = "LinLibertineOBI";
  kit::FontMap::shared().registerFont("Baskerville-BoldItalic", "Baskerville", baskerville);
}

}  // namespace qmtest
