/*
 * Lets a text sticker tell another object about editing and layout events without forcing it to
 * handle them all. A delegate overrides the callbacks it wants and returns the matching bits,
 * or-ed together, from implementedLabelViewMessages(); respondsTo() tests that mask. The two are
 * kept in step by hand, since overriding a callback does not set its bit.
 */
#pragma once

namespace quillmark {

class VelaStickerLabelView;

// What a text sticker reports. Every message is optional: a delegate names the ones it
// implements, and only those are sent.
class VelaStickerLabelViewDelegate {
 public:
  enum Messages : unsigned {
    DidClose = 1 << 0,
    DidShowEditingHandles = 1 << 1,
    DidHideEditingHandles = 1 << 2,
    DidStartEditing = 1 << 3,
    DidBeginEditing = 1 << 4,
    DidChangeEditing = 1 << 5,
    DidEndEditing = 1 << 6,
    DidSelected = 1 << 7,
    TextChanged = 1 << 8,
    SetUpResizeButtonsAndView = 1 << 9,
  };
  virtual ~VelaStickerLabelViewDelegate() = default;
  virtual unsigned implementedLabelViewMessages() const { return 0; }
  // A mask of DidClose | TextChanged is 257, so respondsTo(DidEndEditing), which tests 64, gives
  // false.
  bool respondsTo(Messages m) const { return (implementedLabelViewMessages() & m) != 0; }

  virtual void labelViewDidClose(VelaStickerLabelView&) {}
  virtual void labelViewDidShowEditingHandles(VelaStickerLabelView&) {}
  virtual void labelViewDidHideEditingHandles(VelaStickerLabelView&) {}
  virtual void labelViewDidStartEditing(VelaStickerLabelView&) {}
  virtual void labelViewDidBeginEditing(VelaStickerLabelView&) {}
  virtual void labelViewDidChangeEditing(VelaStickerLabelView&) {}
  virtual void labelViewDidEndEditing(VelaStickerLabelView&) {}
  virtual void labelViewDidSelected(VelaStickerLabelView&) {}
  virtual void labelTextChanged(VelaStickerLabelView&) {}
  virtual void setUpResizeButtonsAndView(VelaStickerLabelView&) {}
};

}  // namespace quillmark
