// What both halves of orbelane-idle's tests share: the program under test,
// and a wait with a deadline.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

using namespace std::chrono_literals;

inline const std::string idle = ORBELANE_IDLE_PATH;

// Waits up to `timeout` for `done`; whether it came.
inline bool within(std::chrono::milliseconds timeout,
                   const std::function<bool()> &done) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}
