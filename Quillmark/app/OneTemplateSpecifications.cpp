/*
 * Supplies the eight numbered designs of this family and the one used for other numbers. The
 * designs differ mainly in where the imported picture sits and how the text is arranged around it.
 * In rows 0 to 5 the title and subtitle centres lie outside the import area, while in rows 6 and 7
 * and the default the import area covers the full 1080 by 1920 and the text lies over it. The
 * table is indexed by template number, and specificationForTemplate is the way in from outside,
 * since the data is local to this source.
 */
#include "Quillmark/app/OneTemplateSpecifications.h"

#include <array>

namespace quillmark {

namespace {

// Changing an import centre or size can push the picture under the text, so check them together.
// In row 2 the import is 880 by 1564 centred at {640, 782}, which spans x 200 to 1080 and y 0 to
// 1564; the title centre at x 120 falls in the free strip on the left and the subtitle centre at y
// 1780 falls below. In row 1 it spans y 0 to 1280, with the title at 1430 and the subtitle at
// 1650. The "\n" in a subtitle fixes its line break, so reworded text needs its break placed
// again.
const std::array<TemplateSpecification, 8> kOneRows = {{
    // 0
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "SNAP!",
     .subtitleText = "Even the simplest things you\nremember can bring you comfort.",
     .titleFont = "Jellee-Roman", .subtitleFont = "AlNile",
     .templateName = "", .secondTemplateName = "",
     .importCrop = true,
     .titleCenter = {540, 210}, .subtitleCenter = {540, 1778}, .importCenter = {540, 960},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1.2, .subtitleScale = 1.1,
     .importSize = {771, 1280}, .templateSize = {1080, 480}, .secondTemplateSize = {439, 308},
     .titleAnimation = {"Slow Move Right", 2, 1}, .subtitleAnimation = {"Slow Move Left", 2, 1}, .importAnimation = {"Fade In", 2, 0},
     .templateAnimation = {"Fade In", 0, 0}, .secondTemplateAnimation = {"None", 0, 0}},
    // 1
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "New Look",
     .subtitleText = "Don't forget about small details.\nThey make big statments",
     .titleFont = "KaushanScript-Regular", .subtitleFont = "DINAlternate-Bold",
     .templateName = "template2", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {530, 1430}, .subtitleCenter = {540, 1650}, .importCenter = {540, 640},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1.9, .subtitleScale = 1.1,
     .importSize = {1080, 1280}, .templateSize = {1080, 1920}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Left to Right Draw Disappear", 2, 0}, .subtitleAnimation = {"Right to Left Draw Disappear", 2, 0}, .importAnimation = {"Down to Up Draw Disappear", 2, 0},
     .templateAnimation = {"Fade In", 0, 0}, .secondTemplateAnimation = {"None", 0, 0}},
    // 2
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "WORK HARD",
     .subtitleText = "The best view comes\nafter the hardest climb",
     .titleFont = "Copperplate-Bold", .subtitleFont = "DINAlternate-Bold",
     .templateName = "", .secondTemplateName = "",
     .importCrop = true,
     .titleCenter = {120, 1430}, .subtitleCenter = {650, 1780}, .importCenter = {640, 782},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1.4, .subtitleScale = 1.6,
     .importSize = {880, 1564}, .templateSize = {1080, 1920}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Slow Move Right", 2, 0}, .subtitleAnimation = {"Slow Move Left", 2, 2}, .importAnimation = {"Right to Left Draw Disappear", 2, 0},
     .templateAnimation = {"Down to Up Draw Disappear", 0, 0}, .secondTemplateAnimation = {"None", 0, 0}},
    // 3
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "MY LIFE",
     .subtitleText = "Life is made of ever so many partings\nwelded together.",
     .titleFont = "Thonburi-Light", .subtitleFont = "DINAlternate-Bold",
     .templateName = "template18", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 395}, .subtitleCenter = {540, 1655}, .importCenter = {560, 966},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1.2, .subtitleScale = 1.1,
     .importSize = {700, 930}, .templateSize = {1080, 480}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Slide Rotate Down Right", 2, 1}, .subtitleAnimation = {"Slide Rotate Up Left", 2, 1}, .importAnimation = {"Fade In", 2, 0},
     .templateAnimation = {"None", 0, 0}, .secondTemplateAnimation = {"None", 0, 0}},
    // 4
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "LOVE",
     .subtitleText = "I love you if\nyou love me",
     .titleFont = "Subotype-Steady", .subtitleFont = "SnellRoundhand-Black",
     .templateName = "template17", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {510, 210}, .subtitleCenter = {520, 1420}, .importCenter = {513, 773},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 2.6, .subtitleScale = 2,
     .importSize = {674, 836}, .templateSize = {1080, 480}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Slow Move Right", 2, 0}, .subtitleAnimation = {"Slow Move Left", 2, 0}, .importAnimation = {"Fade In", 4, 0},
     .templateAnimation = {"None", 0, 0}, .secondTemplateAnimation = {"None", 0, 0}},
    // 5
    {.titleColor = "FFFFFF", .subtitleColor = "FFFFFF",
     .titleText = "ROAM ON!",
     .subtitleText = "Even the simplest things you\nremember can bring you comfort!",
     .titleFont = "BradleyHandITCTT-Bold", .subtitleFont = "BradleyHandITCTT-Bold",
     .templateName = "template16", .secondTemplateName = "",
     .importCrop = true,
     .titleCenter = {540, 150}, .subtitleCenter = {540, 290}, .importCenter = {599, 1001},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1.4, .subtitleScale = 1.4,
     .importSize = {622, 854}, .templateSize = {1080, 480}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"Slide Down", 2, 1}, .subtitleAnimation = {"Slide Rotate Down Right", 2, 0}, .importAnimation = {"Fade In", 2, 0},
     .templateAnimation = {"None", 0, 0}, .secondTemplateAnimation = {"None", 0, 0}},
    // 6
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "A SHORT TITLE",
     .subtitleText = "Add a short description or edit position\nand colors along with animations",
     .titleFont = "Belgika-8th", .subtitleFont = "boon-700",
     .templateName = "", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 1920}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"None", 2, 0}, .subtitleAnimation = {"None", 2, 0}, .importAnimation = {"None", 2, 0},
     .templateAnimation = {"None", 0, 0}, .secondTemplateAnimation = {"None", 0, 0}},
    // 7
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "A SHORT TITLE",
     .subtitleText = "Add a short description or edit position\nand colors along with animations",
     .titleFont = "Belgika-8th", .subtitleFont = "boon-700",
     .templateName = "", .secondTemplateName = "",
     .importCrop = false,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 1920}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"None", 2, 0}, .subtitleAnimation = {"None", 2, 0}, .importAnimation = {"None", 2, 0},
     .templateAnimation = {"None", 0, 0}, .secondTemplateAnimation = {"None", 0, 0}},
}};

// Equal to rows 6 and 7 in everything but importCrop, which is true here and false there. Numbers
// 7 and 8 therefore give the same placeholder text and layout and differ just in that flag. The
// three copies are separate, so a change to the placeholder wording, fonts or positions has to be
// made in each of them to keep them alike.
const TemplateSpecification kOneDefault =
    {.titleColor = "000000", .subtitleColor = "424242",
     .titleText = "A SHORT TITLE",
     .subtitleText = "Add a short description or edit position\nand colors along with animations",
     .titleFont = "Belgika-8th", .subtitleFont = "boon-700",
     .templateName = "", .secondTemplateName = "",
     .importCrop = true,
     .titleCenter = {540, 166}, .subtitleCenter = {540, 338}, .importCenter = {540, 960},
     .templateCenter = {540, 960}, .secondTemplateCenter = {540, 960},
     .titleScale = 1, .subtitleScale = 1,
     .importSize = {1080, 1920}, .templateSize = {1080, 1920}, .secondTemplateSize = {1080, 1920},
     .titleAnimation = {"None", 2, 0}, .subtitleAnimation = {"None", 2, 0}, .importAnimation = {"None", 2, 0},
     .templateAnimation = {"None", 0, 0}, .secondTemplateAnimation = {"None", 0, 0}};

}  // namespace

// Needs no instance and hands back a reference to a constant with static storage, so nothing has
// to be freed and the caller can't edit the design through it. To add a design, append it after
// row 7, so that existing numbers keep their meaning, and raise the array size to 9. A ninth row
// without the new size fails to compile, while a larger size without a row compiles and leaves an
// entry with none of these values.
const TemplateSpecification& OneTemplateSpecifications::specificationForTemplate(int64_t templateNumber) {
  // Number 0 gives the "SNAP!" row and 5 gives "ROAM ON!", the one row with white text. Numbers 8
  // and -1 are outside the table and give kOneDefault, so a caller always receives a usable layout
  // but can't tell from the result that its number was unknown.
  return rowOrDefault(kOneRows, kOneDefault, templateNumber);
}

}  // namespace quillmark
