#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "still/encoder_thread.h"

namespace {

// Frames come out in the order they went in, each with the bytes it was
// handed with, however far the encoder falls behind the render.
TEST(EncoderThread, FramesInOrderWithTheirOwnBytes) {
  std::vector<int> seen;
  EncoderThread thread(64, [&seen](const std::uint8_t *frame) {
    for (int i = 1; i < 64; ++i)
      if (frame[i] != frame[0])
        return false;
    seen.push_back(frame[0]);
    return true;
  });
  for (int f = 0; f < 200; ++f) {
    std::uint8_t *buffer = thread.freeBuffer();
    for (int i = 0; i < 64; ++i)
      buffer[i] = std::uint8_t(f);
    thread.submit();
  }
  EXPECT_TRUE(thread.finish());
  std::vector<int> expected;
  for (int f = 0; f < 200; ++f)
    expected.push_back(f % 256);
  EXPECT_EQ(seen, expected);
}

// A failed encode is reported, and no later frame is encoded after it.
TEST(EncoderThread, FailureStopsTheFrames) {
  int encoded = 0;
  EncoderThread thread(8, [&encoded](const std::uint8_t *frame) {
    ++encoded;
    return frame[0] != 3;
  });
  for (int f = 0; f < 10; ++f) {
    thread.freeBuffer()[0] = std::uint8_t(f);
    thread.submit();
  }
  EXPECT_FALSE(thread.finish());
  EXPECT_TRUE(thread.failed());
  EXPECT_EQ(encoded, 4);
}

} // namespace
