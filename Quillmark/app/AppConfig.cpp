/*
 * Keeps each colour and font in a function-local static, so it is constructed once, on the first
 * call, and the returned references stay valid until the program's statics are destroyed.
 */
#include "Quillmark/app/AppConfig.h"

namespace quillmark {

const kit::Color& AppConfig::panelColor() {
  // Components run from 0 to 1: 44 of 255 is about 0.173.
  static const kit::Color c = kit::Color::rgba(44 / 255.0, 44 / 255.0, 44 / 255.0);
  return c;
}

const kit::Color& AppConfig::borderColor() {
  static const kit::Color c = kit::Color::whiteColor();
  return c;
}

const kit::Color& AppConfig::titleColor() {
  static const kit::Color c = kit::Color::white(0.2);
  return c;
}

const kit::Ref<kit::Font>& AppConfig::titleFont() {
  static const kit::Ref<kit::Font> f = kit::Font::boldSystemFont(14);
  return f;
}

const kit::Color& AppConfig::detailColor() {
  static const kit::Color c = kit::Color::white(0.5);
  return c;
}

const kit::Ref<kit::Font>& AppConfig::detailFont() {
  static const kit::Ref<kit::Font> f = kit::Font::systemFont(14);
  return f;
}

}  // namespace quillmark
