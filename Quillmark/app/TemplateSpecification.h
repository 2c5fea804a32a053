#pragma once
#include <string>

#include "kit/foundation/Geometry.h"

namespace quillmark {

// One entry animation of a template element: a name from the animation vocabulary ("None"
// for none), its duration and its delay in seconds.
struct TemplateAnimation {
  std::string name;
  double duration = 0;
  double delay = 0;
  friend bool operator==(const TemplateAnimation&, const TemplateAnimation&) = default;
};

// Everything one built-in template design places on its 1080 x 1920 canvas: title, subtitle,
// the imported photo and up to two template images. Colours are "RRGGBB" without "#"; an
// empty image name means no such image.
struct TemplateSpecification {
  std::string titleColor, subtitleColor;
  std::string titleText, subtitleText;
  std::string titleFont, subtitleFont;
  std::string templateName, secondTemplateName;
  bool importCrop = false;
  kit::Point titleCenter, subtitleCenter, importCenter, templateCenter, secondTemplateCenter;
  double titleScale = 1, subtitleScale = 1;
  kit::Size importSize, templateSize, secondTemplateSize;
  TemplateAnimation titleAnimation, subtitleAnimation, importAnimation, templateAnimation,
      secondTemplateAnimation;
  friend bool operator==(const TemplateSpecification&, const TemplateSpecification&) = default;
};

}  // namespace quillmark
