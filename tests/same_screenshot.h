// A compositor's screenshots looked at until one is the still: what the
// wallpaper's compositor tests and the Plasma wallpaper's tests share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "tests/compositor.h"
#include "tests/picture.h"
#include "tests/resting.h"

// `shot` kept where a person can look at it, named after the running test:
// " (kept as PATH)", or nothing where there is no picture.
inline std::string keptShot(const Picture &shot) {
  if (shot.pixels.empty())
    return {};
  const testing::TestInfo *test =
      testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path kept =
      std::filesystem::temp_directory_path() /
      ("orbelane-" + std::string(test->test_suite_name()) + "-" + test->name() +
       ".ppm");
  shot.savePpm(kept.string());
  return " (kept as " + kept.string() + ")";
}

// Screenshots of `output` until one equals `want`, 300 ms apart for
// `within` at most; `shot` keeps the last one that differed.
inline testing::AssertionResult untilScreenshotIs(Compositor &compositor,
                                                  const std::string &output,
                                                  const Picture &want,
                                                  std::chrono::seconds within,
                                                  Picture &shot) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  std::string last = "no screenshot";
  while (std::chrono::steady_clock::now() < deadline) {
    std::string why;
    std::optional<Picture> taken = compositor.screenshot(output, &why);
    if (!taken) {
      last = why;
    } else if (taken->width != want.width || taken->height != want.height) {
      last = "sizes differ: " + sizeOf(*taken) + ", " + sizeOf(want);
    } else {
      const long differ = differing(*taken, want);
      if (differ == 0)
        return testing::AssertionSuccess();
      last = std::to_string(differ) + " of " +
             std::to_string(want.pixels.size()) + " pixels differ";
      shot = std::move(*taken);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  return testing::AssertionFailure()
         << "no screenshot of " << output << " equal to the still in "
         << within.count() << " s; the last: " << last << keptShot(shot);
}
