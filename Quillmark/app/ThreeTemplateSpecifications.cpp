/*
 * Holds the designs of one template family as a constant table, plus one fallback design, and
 * picks between them by template number. The getters inherited from `TemplateSpecificationLookups`
 * call `specificationForTemplate` for each attribute they read and take a single field from the
 * result. The data is not changed after start-up.
 */
#include "Quillmark/app/ThreeTemplateSpecifications.h"

#include <array>

namespace quillmark {

namespace {

// The position in the array is the template number, so inserting or reordering rows changes which
// design a number gives. The size is fixed at 4: a fifth row without a larger size fails to
// compile, while a larger size without a new row leaves a blank last row that look-ups reach
// instead of the default. Centres and sizes belong together: in row 1 the image has centre y 1617
// and height 606, so it spans 1617 - 303 = 1314 to 1617 + 303 = 1920, the full canvas height.
const std::array<TemplateSpecification, 4> kThreeRows = {{
    // 0
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "",
     .subtitleText = "",
     .titleFont = "Belgika-8th", .subtitleFont = "boon-700",
     .templateName = "template12", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 1920}, .secondTemplateSize = {439, 308},
     .titleAnimation = {"Fade In", 0, 0}, .subtitleAnimation = {"Fade In", 0, 0}, .importAnimation = {"Pulse", 4, 0},
     .templateAnimation = {"None", 2, 0}, .secondTemplateAnimation = {"None", 2, 0}},
    // 1
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "",
     .subtitleText = "",
     .titleFont = "Belgika-8th", .subtitleFont = "boon-700",
     .templateName = "template19", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 1617}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 606}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Slide Down", 0, 0}, .subtitleAnimation = {"Fade In", 0, 0}, .importAnimation = {"Slide Rotate Down Right", 2, 0},
     .templateAnimation = {"Slide Up", 2, 0}, .secondTemplateAnimation = {"None", 2, 0}},
    // 2
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "",
     .subtitleText = "",
     .titleFont = "Belgika-8th", .subtitleFont = "boon-700",
     .templateName = "template22", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 1920}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Left to Right Draw Disappear", 0, 0}, .subtitleAnimation = {"Right to Left Draw Disappear", 0, 0}, .importAnimation = {"Fade In", 2, 0},
     .templateAnimation = {"Slow Move Down", 2, 1}, .secondTemplateAnimation = {"None", 2, 0}},
    // 3
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "",
     .subtitleText = "",
     .titleFont = "Belgika-8th", .subtitleFont = "boon-700",
     .templateName = "template29", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 1920}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Down to Up Draw Disappear", 0, 0}, .subtitleAnimation = {"Down to Up Draw Disappear", 0, 0}, .importAnimation = {"Slide Right", 4, 0},
     .templateAnimation = {"Slide Up", 2, 1}, .secondTemplateAnimation = {"None", 2, 0}},
}};

// Read for negative numbers and for 4 upwards. The photo and image boxes both cover the whole
// canvas, 1080 x 1920 around (540, 960), and the animations are all "None". The title and subtitle
// durations are 0 here but 2 in the Two family's default, so the two defaults are not
// interchangeable.
const TemplateSpecification kThreeDefault =
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "",
     .subtitleText = "",
     .titleFont = "Belgika-8th", .subtitleFont = "boon-700",
     .templateName = "", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 1920}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"None", 0, 0}, .subtitleAnimation = {"None", 0, 0}, .importAnimation = {"None", 2, 0},
     .templateAnimation = {"None", 2, 0}, .secondTemplateAnimation = {"None", 2, 0}};

}  // namespace

const TemplateSpecification& ThreeTemplateSpecifications::specificationForTemplate(int64_t templateNumber) {
  // Both constants have static storage, so the returned reference does not depend on the caller; 3
  // gives the last row, 4 the default.
  return rowOrDefault(kThreeRows, kThreeDefault, templateNumber);
}

}  // namespace quillmark
