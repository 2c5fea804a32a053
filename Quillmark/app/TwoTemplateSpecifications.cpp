/*
 * Supplies seven designs and a fallback for a template family, selected by number. A getter from
 * the base class template calls `specificationForTemplate`, which hands both constants to
 * `rowOrDefault` and gets back a reference to one of them; the getter then reads its field. Rows
 * differ in wording, fonts, placement and timing, and a caller chooses among them only through the
 * number it passes. Both constants are set up during static initialisation and only read
 * afterwards.
 */
#include "Quillmark/app/TwoTemplateSpecifications.h"

#include <array>

namespace quillmark {

namespace {

// A row's index is its template number. Fields follow the order in which `TemplateSpecification`
// declares them, as C++ requires of designated initialisers; a field left out would take its
// declared default, such as scale 1. Delays can stagger animations: in row 3 the title has delay 1
// and duration 2, and the subtitle's delay is 1 + 2 = 3, the moment the title's ends. In row 6 the
// image has centre y 1700 and height 177, spanning 1611.5 to 1788.5, and the subtitle's centre y
// 1695 lies inside that strip, so move them together.
const std::array<TemplateSpecification, 7> kTwoRows = {{
    // 0
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "DREAM!",
     .subtitleText = "",
     .titleFont = "Secuela", .subtitleFont = "boon-700",
     .templateName = "template31", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 1770}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 1565}, .secondTemplateCenter = {540, 1720},
     .titleScale = 2.2, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 710}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Slide Up", 2, 0}, .subtitleAnimation = {"Fade In", 2, 0}, .importAnimation = {"Slow Move Left", 1, 0},
     .templateAnimation = {"Slow Move Up", 2, 0}, .secondTemplateAnimation = {"None", 2, 0}},
    // 1
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "TRUE LOVE",
     .subtitleText = "All you need is love",
     .titleFont = "Jellee-Roman", .subtitleFont = "boon-700",
     .templateName = "template9", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 840}, .subtitleCenter = {540, 980}, .importCenter = {540, 960},
     .templateCenter = {540, 1550}, .secondTemplateCenter = {540, 960},
     .titleScale = 1.1, .subtitleScale = 1.1,
     .importSize = {1080, 1920}, .templateSize = {604, 603}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Slide Down", 2, 0}, .subtitleAnimation = {"Fade In", 2, 1}, .importAnimation = {"Fade In", 2, 0},
     .templateAnimation = {"Fade In", 2, 0}, .secondTemplateAnimation = {"None", 2, 0}},
    // 2
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "",
     .subtitleText = "",
     .titleFont = "Belgika-8th", .subtitleFont = "boon-700",
     .templateName = "template24", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 362}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 725}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Left to Right Draw Disappear", 2, 0}, .subtitleAnimation = {"Right to Left Draw Disappear", 2, 0}, .importAnimation = {"Slow Move Left", 2, 0},
     .templateAnimation = {"Left to Right Draw Disappear", 2, 1}, .secondTemplateAnimation = {"None", 2, 0}},
    // 3
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "",
     .subtitleText = "",
     .titleFont = "Belgika-8th", .subtitleFont = "boon-700",
     .templateName = "template23", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 1650}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 493}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Down to Up Draw Disappear", 2, 1}, .subtitleAnimation = {"Down to Up Draw Disappear", 2, 3}, .importAnimation = {"Fade In", 4, 0},
     .templateAnimation = {"Slide Right", 2, 0}, .secondTemplateAnimation = {"None", 2, 0}},
    // 4
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "",
     .subtitleText = "",
     .titleFont = "Belgika-8th", .subtitleFont = "boon-700",
     .templateName = "template11", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 1660}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 469}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Slow Move Right", 2, 0}, .subtitleAnimation = {"Slow Move Left", 2, 0}, .importAnimation = {"Slow Move Right", 2, 0},
     .templateAnimation = {"Left to Right Draw Disappear", 2, 0}, .secondTemplateAnimation = {"None", 2, 0}},
    // 5
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "",
     .subtitleText = "",
     .titleFont = "Belgika-8th", .subtitleFont = "boon-700",
     .templateName = "template20", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 1920}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Shake LR", 3, 0}, .subtitleAnimation = {"Shake LR", 3, 0}, .importAnimation = {"Slide Rotate Up Right", 2, 0},
     .templateAnimation = {"Rotate Left", 2, 1}, .secondTemplateAnimation = {"None", 2, 0}},
    // 6
    {.titleColor = "FFFFFF", .subtitleColor = "FFFFFF",
     .titleText = "",
     .subtitleText = "The World is a book and those who do not\ntravel read only a page",
     .titleFont = "Copperplate-Bold", .subtitleFont = "AcariSans-SemiBold",
     .templateName = "template10", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 230}, .subtitleCenter = {520, 1695}, .importCenter = {540, 960},
     .templateCenter = {540, 1700}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 0.87,
     .importSize = {1080, 1920}, .templateSize = {1080, 177}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Slow Move Down", 2, 0}, .subtitleAnimation = {"Fade In", 1, 2}, .importAnimation = {"Fade In", 2, 0},
     .templateAnimation = {"Fade In", 2, 0}, .secondTemplateAnimation = {"None", 2, 0}},
}};

// Answers every number outside 0 to 6. It brings its own title text, so an unknown number still
// gives wording for the title. Its animations are all "None" yet carry a duration of 2, so the
// name, not a zero duration, tells that an element has no motion. A default-constructed
// `TemplateSpecification` could not stand in for it, since its colours and fonts would be empty
// strings.
const TemplateSpecification kTwoDefault =
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "A SHORT TITLE",
     .subtitleText = "",
     .titleFont = "Belgika-8th", .subtitleFont = "boon-700",
     .templateName = "", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 1920}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"None", 2, 0}, .subtitleAnimation = {"None", 2, 0}, .importAnimation = {"None", 2, 0},
     .templateAnimation = {"None", 2, 0}, .secondTemplateAnimation = {"None", 2, 0}};

}  // namespace

// The reference points at a constant with static storage, so callers may keep it while the program
// runs. The constants hold strings, the longer of which are built at start-up, so a static
// initialiser in another source file must not call this: the tables may not be constructed yet.
const TemplateSpecification& TwoTemplateSpecifications::specificationForTemplate(int64_t templateNumber) {
  // The row count is deduced from the array's type, so adding an eighth row and raising the size
  // to 8 makes number 7 valid with no change here. Until then 7 gives the default, just as -1
  // does.
  return rowOrDefault(kTwoRows, kTwoDefault, templateNumber);
}

}  // namespace quillmark
