#pragma once
#include <string>

#include "kit/ui/ViewController.h"

namespace kit {

enum class SegueKind { Push, Modal };

// One run of a segue: the source, the freshly made destination, and how it is shown.
class StoryboardSegue {
 public:
  StoryboardSegue(std::string identifier, Ref<ViewController> source, Ref<ViewController> destination,
                  SegueKind kind)
      : identifier_(std::move(identifier)), source_(std::move(source)), destination_(std::move(destination)),
        kind_(kind) {}
  const std::string& identifier() const { return identifier_; }
  Ref<ViewController> sourceViewController() const { return source_; }
  Ref<ViewController> destinationViewController() const { return destination_; }
  SegueKind kind() const { return kind_; }
  bool animated() const { return animated_; }
  void setAnimated(bool a) { animated_ = a; }
  // Shows the destination: push on the source's navigation controller (presented modally
  // when there is none) or present modally.
  void perform();

 private:
  std::string identifier_;
  Ref<ViewController> source_, destination_;
  SegueKind kind_;
  bool animated_ = true;
};

}  // namespace kit
