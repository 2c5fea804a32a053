#pragma once
#include <atomic>
#include <cstdint>

namespace kit {

// A number no other object of this process ever had: what outlives an object (a kept picture
// of it) is keyed by this, never by its address, which a later object may take.
class Identity {
 public:
  Identity() : value_(next()) {}
  // A copy is another object.
  Identity(const Identity&) : value_(next()) {}
  Identity& operator=(const Identity&) { return *this; }
  uint64_t value() const { return value_; }

 private:
  static uint64_t next() {
    static std::atomic<uint64_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  uint64_t value_;
};

}  // namespace kit
