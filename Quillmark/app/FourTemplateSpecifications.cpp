/*
 * Holds the four built-in designs of this family and a default one, and picks between them by
 * number. Each entry has the same shape: colours, text, fonts and template names, then the centre,
 * scale, size and animation of the parts. A number passes through specificationForTemplate to the
 * shared rowOrDefault helper together with the table and the default. The entries are constants,
 * so a lookup changes no state.
 */
#include "Quillmark/app/FourTemplateSpecifications.h"

#include <array>

namespace quillmark {

namespace {

// A row's position is its template number, so inserting or reordering rows changes which design a
// number gives. Centre and size together give the area covered: {540, 960} with {1080, 1920} spans
// 0 to 1080 across and 0 to 1920 down. Row 1 has two strips 123 wide centred at x 61 and 1018, so
// they lie along the left and right edges, and their height of 2304 reaches (2304 - 1920) / 2 =
// 192 past each end.
const std::array<TemplateSpecification, 4> kFourRows = {{
    // 0
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "",
     .subtitleText = "",
     .titleFont = "AcariSans-Bold", .subtitleFont = "AcariSans-Bold",
     .templateName = "template25", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 1920}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"None", 0, 0}, .subtitleAnimation = {"None", 0, 0}, .importAnimation = {"None", 2, 0},
     .templateAnimation = {"Fade In", 3, 0}, .secondTemplateAnimation = {"None", 0, 0}},
    // 1
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "",
     .subtitleText = "",
     .titleFont = "AcariSans-Bold", .subtitleFont = "AcariSans-Bold",
     .templateName = "template6", .secondTemplateName = "template6",
     .importCrop = false,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {61, 960}, .secondTemplateCenter = {1018, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {123, 2304}, .secondTemplateSize = {123, 2304},
     .titleAnimation = {"None", 0, 0}, .subtitleAnimation = {"None", 0, 0}, .importAnimation = {"None", 2, 0},
     .templateAnimation = {"Slow Move Down", 2, 0}, .secondTemplateAnimation = {"Slow Move Down", 2, 0}},
    // 2
    {.titleColor = "000000", .subtitleColor = "FFFFFF",
     .titleText = "WORK",
     .subtitleText = "Hard work beats talent\nwhen talent fails to work hard.",
     .titleFont = "AvenirNextCondensed-Bold", .subtitleFont = "AcariSans-Bold",
     .templateName = "template30", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 170}, .subtitleCenter = {540, 1765}, .importCenter = {540, 960},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1.75, .subtitleScale = 1.4,
     .importSize = {1080, 1920}, .templateSize = {1080, 1920}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Slide Down", 2, 1}, .subtitleAnimation = {"Slide Rotate Up Left", 2, 2}, .importAnimation = {"Slow Move Left", 2, 0},
     .templateAnimation = {"Left to Right Draw Disappear", 2, 0}, .secondTemplateAnimation = {"None", 0, 0}},
    // 3
    {.titleColor = "212121", .subtitleColor = "424242",
     .titleText = "SUMMER",
     .subtitleText = "",
     .titleFont = "ArchitectsDaughter", .subtitleFont = "AcariSans-Bold",
     .templateName = "template21", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 1790}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1.75, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 1920}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Pop In", 2, 1}, .subtitleAnimation = {"None", 0, 0}, .importAnimation = {"Slide Rotate Down Left", 2, 0},
     .templateAnimation = {"Fade In", 2, 0}, .secondTemplateAnimation = {"None", 0, 0}},
}};

// Matches row 0 in colours, fonts, centres, scales and sizes, but has a placeholder title and the
// template animation "None" in place of "Fade In". It stays outside the table so that it takes up
// no template number.
const TemplateSpecification kFourDefault =
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "A SHORT TITLE",
     .subtitleText = "",
     .titleFont = "AcariSans-Bold", .subtitleFont = "AcariSans-Bold",
     .templateName = "", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 1920}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"None", 0, 0}, .subtitleAnimation = {"None", 0, 0}, .importAnimation = {"None", 2, 0},
     .templateAnimation = {"None", 2, 0}, .secondTemplateAnimation = {"None", 0, 0}};

}  // namespace

// Returns a reference to a shared constant, so a caller that wants to alter a design must copy it
// first.
const TemplateSpecification& FourTemplateSpecifications::specificationForTemplate(int64_t templateNumber) {
  // The number is signed: 3 gives the "SUMMER" row, while 4 and -1 both give kFourDefault.
  return rowOrDefault(kFourRows, kFourDefault, templateNumber);
}

}  // namespace quillmark
