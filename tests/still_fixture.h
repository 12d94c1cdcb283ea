// orbelane-still run as a user runs it: a folder of its own for each test,
// and its output caught.
#pragma once

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <thread>

#include "tests/x_session.h"

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

class Still : public testing::Test {
protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("orbelane-still-test-" + std::to_string(getpid()) + "-" +
           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs a command in the test's folder with its output caught in files,
  // optionally interrupting it after a while.
  Outcome run(const std::vector<std::string> &argv,
              const std::vector<std::string> &env = {},
              std::optional<std::chrono::milliseconds> interruptAfter = {}) {
    const fs::path out = dir / "stdout", err = dir / "stderr";
    Outcome r;
    {
      Child child(argv, env, ChildIo{out.string(), err.string(), dir.string()});
      if (interruptAfter) {
        std::this_thread::sleep_for(*interruptAfter);
        child.signal(SIGINT);
      }
      r.status = child.wait(300s).value_or(-1);
    }
    r.out = slurp(out);
    r.err = slurp(err);
    fs::remove(out);
    fs::remove(err);
    return r;
  }

  Outcome still(std::vector<std::string> args,
                const std::vector<std::string> &env = {}) {
    args.insert(args.begin(), ORBELANE_STILL_PATH);
    return run(args, env);
  }

  fs::path dir;
};

struct Image {
  unsigned width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
};

inline std::optional<Image> readPng(const fs::path &path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str()))
    return std::nullopt;
  png.format = PNG_FORMAT_RGB;
  Image image{png.width, png.height,
              std::vector<std::uint8_t>(PNG_IMAGE_SIZE(png))};
  if (!png_image_finish_read(&png, nullptr, image.rgb.data(), 0, nullptr))
    return std::nullopt;
  return image;
}
