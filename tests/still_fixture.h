// orbelane-still run as a user runs it: a folder of its own for each test,
// and its output caught.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <thread>

#include "tests/child.h"
#include "tests/picture.h"
#include "tests/scratch.h"

struct Outcome {
  int status = -1;
  std::string out, err;
};

class Still : public testing::Test {
protected:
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

  ScratchFolder scratch;
  const fs::path dir = scratch.path();
};
