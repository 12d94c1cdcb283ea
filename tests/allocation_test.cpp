// A tick allocates nothing: every allocation in this binary is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "field/field.h"

namespace {
// Counts calls to the replaced operator new, not direct calls to malloc().
std::atomic<long> allocations{0};
}

void *operator new(std::size_t size) {
  ++allocations;
  // malloc(0) may return null, which would look like memory running out, while new must give a
  // pointer even for 0 bytes; so 1 is asked for.
  if (void *p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}
// Goes through the single form, which counts, so an array counts once.
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  ++allocations;
  return std::malloc(size ? size : 1);
}
void *operator new[](std::size_t size, const std::nothrow_t &t) noexcept {
  return operator new(size, t);
}
// Every new above takes from malloc(), so every delete has to give back with free().
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

TEST(Allocation, TheCounterSeesAnAllocation) {
  const long before = allocations;
  auto p = std::make_unique<int>(7);
  EXPECT_EQ(allocations - before, 1);
  EXPECT_EQ(*p, 7);
}

// The window's ticks, and a field's ticks and restarts.
TEST(Allocation, NoneDuringTicks) {
  makeCircles();
  Field field(7);
  // Read after the set-up, which may allocate.
  const long before = allocations;
  for (int tick = 0; tick < 5000; ++tick) {
    drawChordPass(circles);
    moveCircles(circles);
    field.drawChordPass();
    field.move();
    // Restarts at ticks 0, 1000, 2000, 3000 and 4000.
    if (tick % 1000 == 0)
      field.restart(std::uint32_t(tick));
  }
  EXPECT_EQ(allocations - before, 0);
}

} // namespace
