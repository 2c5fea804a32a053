#pragma once
#include <functional>

namespace kit {

// The token of a key-value observation: the observation lasts until invalidate() is called
// or the token is destroyed.
class KeyValueObservation {
 public:
  explicit KeyValueObservation(std::function<void()> onInvalidate) : onInvalidate_(std::move(onInvalidate)) {}
  ~KeyValueObservation() { invalidate(); }
  KeyValueObservation(const KeyValueObservation&) = delete;
  KeyValueObservation& operator=(const KeyValueObservation&) = delete;

  void invalidate() {
    auto fn = std::move(onInvalidate_);
    onInvalidate_ = nullptr;
    if (fn) fn();
  }
  bool isValid() const { return onInvalidate_ != nullptr; }

 private:
  std::function<void()> onInvalidate_;
};

}  // namespace kit
