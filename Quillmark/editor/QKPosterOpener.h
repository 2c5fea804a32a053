#pragma once
// An opener for the editor outside the gallery (tools, benchmarks, test programs): it answers
// for a new 1080x1920 blank poster and ignores the editor's reports.
#include <cstdint>
#include <string>

#include "Quillmark/editor/QKDrawingViewControllerDelegate.h"

namespace quillmark {

class QKPosterOpener : public QKDrawingViewControllerDelegate {
 public:
  void viewControllerDidSaveDrawing(QKDrawingViewController&) override {}
  void viewControllerDidCancelDrawing(QKDrawingViewController&) override {}
  void viewControllerDidDeleteDrawing(QKDrawingViewController&) override {}
  uint64_t projectWidthValue() const override { return 1080; }
  void setProjectWidthValue(uint64_t) override {}
  uint64_t projectHeightValue() const override { return 1920; }
  void setProjectHeightValue(uint64_t) override {}
  std::string projectModeName() const override { return "BlankProject"; }
  void setProjectModeName(const std::string&) override {}
  int64_t templateNumber() const override { return 0; }
  void setTemplateNumber(int64_t) override {}
};

}  // namespace quillmark
