#pragma once
#include <cstdint>

#include "Quillmark/app/TemplateSpecificationLookups.h"

namespace quillmark {

// The "Four" family of built-in template designs: rows 0 to 3, any other number reads
// the default row.
class FourTemplateSpecifications : public TemplateSpecificationLookups<FourTemplateSpecifications> {
 public:
  static const TemplateSpecification& specificationForTemplate(int64_t templateNumber);
};

}  // namespace quillmark
