#pragma once
#include <cstdint>

#include "Quillmark/app/TemplateSpecificationLookups.h"

namespace quillmark {

// The "Three" family of built-in template designs: rows 0 to 3, any other number reads
// the default row.
class ThreeTemplateSpecifications : public TemplateSpecificationLookups<ThreeTemplateSpecifications> {
 public:
  static const TemplateSpecification& specificationForTemplate(int64_t templateNumber);
};

}  // namespace quillmark
