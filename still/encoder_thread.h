// A film's frames encoded on a thread of their own, so the render goes on
// drawing the next ticks while the encoder works: the render fills a free
// buffer with the canvas and hands it over; the encoder takes the buffers
// in the order they came. A few buffers are enough: the render waits for
// one only when it draws frames faster than the encoder takes them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class EncoderThread {
public:
  // `encode` is called on the thread with each frame's bytes, in order; a
  // false from it ends the encoding, and later frames are dropped.
  EncoderThread(std::size_t frameBytes,
                std::function<bool(const std::uint8_t *)> encode);
  ~EncoderThread();
  EncoderThread(const EncoderThread &) = delete;
  EncoderThread &operator=(const EncoderThread &) = delete;

  // A buffer of frameBytes to fill, waiting for one while all are queued.
  std::uint8_t *freeBuffer();
  // The buffer from freeBuffer(), filled: queued for the encoder.
  void submit();
  // Whether an encode has returned false.
  bool failed() const;
  // Waits until every queued frame is encoded and ends the thread; false
  // if an encode failed. Called once; the destructor calls it otherwise.
  bool finish();

private:
  void work();

  static constexpr int bufferCount = 3;
  std::function<bool(const std::uint8_t *)> encode_;
  std::vector<std::vector<std::uint8_t>> buffers_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::uint8_t *> free_, queued_;
  std::uint8_t *filling_ = nullptr;
  bool failed_ = false;
  bool ending_ = false;
  std::thread thread_;
};
