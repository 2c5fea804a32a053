/*
 * Counts the live write claims under one process-wide mutex, which a clean-up step also holds
 * while it runs.
 */
#include "kit/foundation/WriteClaim.h"

#include <mutex>

namespace kit {
namespace {

std::mutex& claimMutex() {
  static std::mutex m;
  return m;
}
int& claimCount() {
  static int n = 0;
  return n;
}

}  // namespace

WriteClaim::WriteClaim() {
  std::lock_guard<std::mutex> lock(claimMutex());
  ++claimCount();
}

WriteClaim::~WriteClaim() {
  std::lock_guard<std::mutex> lock(claimMutex());
  --claimCount();
}

bool WriteClaim::runUnlessWriting(const std::function<void()>& step) {
  std::lock_guard<std::mutex> lock(claimMutex());
  if (claimCount() > 0) return false;
  // The mutex stays held during the step, so the step must not take a claim or call isWriting
  // itself.
  step();
  return true;
}

bool WriteClaim::isWriting() {
  std::lock_guard<std::mutex> lock(claimMutex());
  return claimCount() > 0;
}

}  // namespace kit
