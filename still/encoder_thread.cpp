/*
 * Passes a fixed set of frame buffers round between the thread that draws and the one that
 * encodes: from free_ to filling_, to queued_, and back to free_. One mutex guards the queues and
 * flags, and one condition variable serves both waits. Since filling_ holds a single pointer, each
 * freeBuffer() needs its submit() before the next.
 */
#include "still/encoder_thread.h"

#include <utility>

#include "still/temporary_files.h"

EncoderThread::EncoderThread(std::size_t frameBytes,
                             std::function<bool(const std::uint8_t *)> encode)
    : encode_(std::move(encode)),
      buffers_(bufferCount, std::vector<std::uint8_t>(frameBytes)) {
  for (std::vector<std::uint8_t> &buffer : buffers_)
    free_.push_back(buffer.data());
  // The thread leaves the signals the tool takes to the main thread.
  const sigset_t held = heldSignals();
  // A new thread inherits its creator's signal mask, so the signals are blocked just before it
  // starts and the old mask is put back after.
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &held, &previous);
  thread_ = std::thread([this] { work(); });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

EncoderThread::~EncoderThread() { finish(); }

std::uint8_t *EncoderThread::freeBuffer() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !free_.empty(); });
  filling_ = free_.front();
  free_.pop_front();
  return filling_;
}

void EncoderThread::submit() {
  {
    const std::lock_guard lock(mutex_);
    queued_.push_back(filling_);
    filling_ = nullptr;
  }
  changed_.notify_all();
}

bool EncoderThread::failed() const {
  const std::lock_guard lock(mutex_);
  return failed_;
}

bool EncoderThread::finish() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable())
    thread_.join();
  return !failed();
}

void EncoderThread::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return ending_ || !queued_.empty(); });
    if (queued_.empty())
      return; // ending, and every frame is done
    std::uint8_t *frame = queued_.front();
    queued_.pop_front();
    // Encoding runs unlocked, so other buffers can be filled and queued meanwhile. After a
    // failure, frames still return to free_; otherwise freeBuffer() could wait for ever.
    const bool skip = failed_;
    lock.unlock();
    const bool encoded = skip || encode_(frame);
    lock.lock();
    failed_ = failed_ || !encoded;
    free_.push_back(frame);
    changed_.notify_all();
  }
}
