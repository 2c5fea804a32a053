#pragma once
#include <cstdint>

#include "Quillmark/app/TemplateSpecificationLookups.h"

namespace quillmark {

// The "Zero" family of built-in template designs: rows 0 to 11, any other number reads
// the default row.
class ZeroTemplateSpecifications : public TemplateSpecificationLookups<ZeroTemplateSpecifications> {
 public:
  static const TemplateSpecification& specificationForTemplate(int64_t templateNumber);
};

}  // namespace quillmark
