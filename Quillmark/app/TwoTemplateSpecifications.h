#pragma once
#include <cstdint>

#include "Quillmark/app/TemplateSpecificationLookups.h"

namespace quillmark {

// The "Two" family of built-in template designs: rows 0 to 6, any other number reads
// the default row.
class TwoTemplateSpecifications : public TemplateSpecificationLookups<TwoTemplateSpecifications> {
 public:
  static const TemplateSpecification& specificationForTemplate(int64_t templateNumber);
};

}  // namespace quillmark
