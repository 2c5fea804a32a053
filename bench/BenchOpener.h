#pragma once
// What the editor asks of the screen that opens it, answered for a new 1080x1920 poster.
#include <cstdint>
#include <string>

#include "Quillmark/editor/QKDrawingViewControllerDelegate.h"

namespace qmbench {

class PosterOpener : public quillmark::QKDrawingViewControllerDelegate {
 public:
  void viewControllerDidSaveDrawing(quillmark::QKDrawingViewController&) override {}
  void viewControllerDidCancelDrawing(quillmark::QKDrawingViewController&) override {}
  void viewControllerDidDeleteDrawing(quillmark::QKDrawingViewController&) override {}
  uint64_t projectWidthValue() const override { return 1080; }
  // The value is dropped: after setProjectWidthValue(500), projectWidthValue() still returns 1080.
  // The other setters behave alike.
  void setProjectWidthValue(uint64_t) override {}
  uint64_t projectHeightValue() const override { return 1920; }
  void setProjectHeightValue(uint64_t) override {}
  std::string projectModeName() const override { return "BlankProject"; }
  void setProjectModeName(const std::string&) override {}
  int64_t templateNumber() const override { return 0; }
  void setTemplateNumber(int64_t) override {}
};

}  // namespace qmbench
