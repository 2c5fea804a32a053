#pragma once
#include <cstdint>

#include "Quillmark/app/TemplateSpecificationLookups.h"

namespace quillmark {

// The "One" family of built-in template designs: rows 0 to 7, any other number reads
// the default row.
class OneTemplateSpecifications : public TemplateSpecificationLookups<OneTemplateSpecifications> {
 public:
  static const TemplateSpecification& specificationForTemplate(int64_t templateNumber);
};

}  // namespace quillmark
