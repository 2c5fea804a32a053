/*
 * Keeps a running total of heap bytes held, and its peak, by routing the replaced global operator
 * new and delete through one malloc/free pair.
 */
#include "AllocationPeak.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<int64_t> gHeld{0}, gPeak{0}, gBase{0};

void* take(size_t n) {
  // malloc(0) may return null, which operator new would report as bad_alloc.
  void* p = std::malloc(n ? n : 1);
  if (!p) return nullptr;
  // Counts the usable size, not n, because give can ask only for that.
  const int64_t now = gHeld.fetch_add(int64_t(malloc_usable_size(p))) + int64_t(malloc_usable_size(p));
  int64_t peak = gPeak.load();
  // A failed exchange reloads peak, so a higher value from another thread ends the loop.
  while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void give(void* p) {
  if (!p) return;
  gHeld.fetch_sub(int64_t(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

namespace allocation {

void resetPeak() {
  // Held 100, then 150, then 120 gives a peak of 50.
  gBase = gHeld.load();
  gPeak = gBase.load();
}

int64_t peakSinceReset() { return gPeak.load() - gBase.load(); }

}  // namespace allocation

void* operator new(size_t n) {
  if (void* p = take(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) {
  if (void* p = take(n)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept { return take(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return take(n); }
void operator delete(void* p) noexcept { give(p); }
void operator delete[](void* p) noexcept { give(p); }
void operator delete(void* p, size_t) noexcept { give(p); }
void operator delete[](void* p, size_t) noexcept { give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { give(p); }
