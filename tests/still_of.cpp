/*
 * Runs orbelane-still as a child process and turns its exit status, its error output and the PNG
 * it wrote into either a picture or a sentence saying what went wrong, which stillOf reports to
 * the running test.
 */
#include "tests/still_of.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/child.h"

MadeStill makeStill(const std::string &png,
                    const std::vector<std::string> &args,
                    std::chrono::milliseconds within) {
  std::vector<std::string> argv{ORBELANE_STILL_PATH, "--output", png};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string err = png + ".err";
  std::optional<int> status;
  {
    Child still(argv, {}, ChildIo{"", err, ""});
    status = still.wait(within);
  } // ended here if it had not ended by itself
  // Read only once the child is gone, so the message is complete, and before the file is removed.
  const std::string said = slurp(err);
  std::error_code ignored;
  std::filesystem::remove(err, ignored);
  MadeStill made;
  // Timeout comes first, as there is then no status to read; whole seconds are printed, so 1500 ms
  // reads as 1 s.
  if (!status)
    made.failure = "orbelane-still did not draw " + png + " within " +
                   std::to_string(within.count() / 1000) + " s";
  else if (*status != 0)
    made.failure = "orbelane-still drew no " + png + ": status " +
                   std::to_string(*status) + ": " + said;
  else if (!(made.picture = readPng(png)))
    made.failure = "orbelane-still wrote no PNG that reads at " + png;
  return made;
}

Picture stillOf(const std::string &png, const std::vector<std::string> &args,
                std::chrono::milliseconds within) {
  MadeStill made = makeStill(png, args, within);
  if (!made.picture) {
    // Not fatal: the test runs on with the empty picture.
    ADD_FAILURE() << made.failure;
    return Picture{};
  }
  return std::move(*made.picture);
}
