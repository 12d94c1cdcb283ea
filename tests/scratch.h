// A folder of the running test's own, for the files its programs read and
// write: empty at first, and gone with everything in it once the test ends.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

class ScratchFolder {
public:
  // Named after the process and the test, so that tests run side by side
  // never share one.
  ScratchFolder() {
    const testing::TestInfo *test =
        testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." +
                       test->name(); // "/" in parameterised tests
    std::replace(name.begin(), name.end(), '/', '-');
    path_ = fs::temp_directory_path() /
            ("orbelane-test-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored; // nothing to be done about it in a destructor
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder &) = delete;
  ScratchFolder &operator=(const ScratchFolder &) = delete;

  const fs::path &path() const { return path_; }

private:
  fs::path path_;
};
