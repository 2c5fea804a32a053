#pragma once
#include <cstdint>
#include <string>

namespace kit {
class ViewController;
}

namespace quillmark {

class QKDrawingViewController;

// How the editor talks to the screen that opened it: the three reports of how the editor was
// left, and the project parameters the editor reads while its view loads (only then; they
// must not change meanwhile).
class QKDrawingViewControllerDelegate {
 public:
  virtual ~QKDrawingViewControllerDelegate() = default;

  // The user left with Save and the save succeeded (sent after the save has run).
  virtual void viewControllerDidSaveDrawing(QKDrawingViewController& editor) = 0;
  // The user left without saving (or with Save when nothing had changed).
  virtual void viewControllerDidCancelDrawing(QKDrawingViewController& editor) = 0;
  // The project folder was deleted.
  virtual void viewControllerDidDeleteDrawing(QKDrawingViewController& editor) = 0;
  // Declared for tool screens; the editor never sends it.
  virtual void viewControllerDidPickTool(kit::ViewController& /*toolsScreen*/, const std::string& /*toolName*/) {}

  // Canvas size in pixels.
  virtual uint64_t projectWidthValue() const = 0;
  virtual void setProjectWidthValue(uint64_t v) = 0;
  virtual uint64_t projectHeightValue() const = 0;
  virtual void setProjectHeightValue(uint64_t v) = 0;
  // "BlankProject", "Template", "LiveTxt", "LiveBG", "MultipleIMG" or "CustomPhoto".
  virtual std::string projectModeName() const = 0;
  virtual void setProjectModeName(const std::string& v) = 0;
  // Stored by the opener; the editor reads it and does not use it.
  virtual int64_t templateNumber() const = 0;
  virtual void setTemplateNumber(int64_t v) = 0;
};

}  // namespace quillmark
