/*
 * Gives a template family one static getter per attribute, so that families need not repeat them.
 * Each getter passes its number to `row`, which asks the derived `Family` for a specification, and
 * then reads one field of it. A family can answer through `rowOrDefault`, which turns an
 * out-of-range number into a fallback row. Nothing here holds state, so the getters can be called
 * in any order.
 */
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Quillmark/app/TemplateSpecification.h"
#include "kit/foundation/Geometry.h"

namespace quillmark {

// The look-ups every template family answers, one per attribute, each taking a template
// number. `Family::specificationForTemplate` maps any number, negative or past the last row
// included, to a row, so no look-up can fail.
template <class Family>
class TemplateSpecificationLookups {
 public:
  // Strings come back by value, so a caller owns its copy and can change it without touching the
  // table.
  static std::string titleColorForTemplate(int64_t n) { return row(n).titleColor; }
  static std::string subtitleColorForTemplate(int64_t n) { return row(n).subtitleColor; }
  static std::string titleTextForTemplate(int64_t n) { return row(n).titleText; }
  static std::string subtitleTextForTemplate(int64_t n) { return row(n).subtitleText; }
  static std::string titleFontForTemplate(int64_t n) { return row(n).titleFont; }
  static std::string subtitleFontForTemplate(int64_t n) { return row(n).subtitleFont; }
  static std::string templateNameForTemplate(int64_t n) { return row(n).templateName; }
  static std::string secondTemplateNameForTemplate(int64_t n) { return row(n).secondTemplateName; }
  static bool importCropForTemplate(int64_t n) { return row(n).importCrop; }
  static kit::Point titleCenterForTemplate(int64_t n) { return row(n).titleCenter; }
  static kit::Point subtitleCenterForTemplate(int64_t n) { return row(n).subtitleCenter; }
  static kit::Point importCenterForTemplate(int64_t n) { return row(n).importCenter; }
  static kit::Point templateCenterForTemplate(int64_t n) { return row(n).templateCenter; }
  static kit::Point secondTemplateCenterForTemplate(int64_t n) { return row(n).secondTemplateCenter; }
  static double titleScaleForTemplate(int64_t n) { return row(n).titleScale; }
  static double subtitleScaleForTemplate(int64_t n) { return row(n).subtitleScale; }
  static kit::Size importSizeForTemplate(int64_t n) { return row(n).importSize; }
  static kit::Size templateSizeForTemplate(int64_t n) { return row(n).templateSize; }
  static kit::Size secondTemplateSizeForTemplate(int64_t n) { return row(n).secondTemplateSize; }
  // Test this name, not the duration, to learn whether an element moves: the Three family's
  // default row gives "None" for its photo together with a duration of 2.
  static std::string titleAnimationForTemplate(int64_t n) { return row(n).titleAnimation.name; }
  static std::string subtitleAnimationForTemplate(int64_t n) { return row(n).subtitleAnimation.name; }
  static std::string importAnimationForTemplate(int64_t n) { return row(n).importAnimation.name; }
  static std::string templateAnimationForTemplate(int64_t n) { return row(n).templateAnimation.name; }
  static std::string secondTemplateAnimationForTemplate(int64_t n) { return row(n).secondTemplateAnimation.name; }
  static double titleAnimationDurationForTemplate(int64_t n) { return row(n).titleAnimation.duration; }
  static double titleAnimationDelayForTemplate(int64_t n) { return row(n).titleAnimation.delay; }
  static double subtitleAnimationDurationForTemplate(int64_t n) { return row(n).subtitleAnimation.duration; }
  static double subtitleAnimationDelayForTemplate(int64_t n) { return row(n).subtitleAnimation.delay; }
  static double importAnimationDurationForTemplate(int64_t n) { return row(n).importAnimation.duration; }
  static double importAnimationDelayForTemplate(int64_t n) { return row(n).importAnimation.delay; }
  static double templateAnimationDurationForTemplate(int64_t n) { return row(n).templateAnimation.duration; }
  static double templateAnimationDelayForTemplate(int64_t n) { return row(n).templateAnimation.delay; }
  static double secondTemplateAnimationDurationForTemplate(int64_t n) {
    return row(n).secondTemplateAnimation.duration;
  }
  static double secondTemplateAnimationDelayForTemplate(int64_t n) { return row(n).secondTemplateAnimation.delay; }

 protected:
  // What every family's specificationForTemplate answers: row n of its table, or its default
  // row for any other number.
  template <std::size_t N>
  static const TemplateSpecification& rowOrDefault(const std::array<TemplateSpecification, N>& rows,
                                                   const TemplateSpecification& fallback, int64_t n) {
    // The test for n >= 0 comes first, so the cast to an unsigned index never sees a negative
    // number. With 4 rows, 3 reads rows[3], while 4 and -1 give the fallback. Both arms are const
    // lvalues of one type, so the result refers to the row itself and not to a temporary copy;
    // both arguments must therefore outlive it.
    return n >= 0 && n < int64_t(N) ? rows[std::size_t(n)] : fallback;
  }

 private:
  // `Family` is still incomplete when this base class is instantiated, but member bodies are
  // instantiated only on use, when it is complete. The call is made from the base class, so a
  // family's `specificationForTemplate` has to be accessible here, for example by being public.
  static const TemplateSpecification& row(int64_t n) { return Family::specificationForTemplate(n); }
};

}  // namespace quillmark
