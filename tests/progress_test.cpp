// The still tool's progress line at every terminal width: within the
// width, the bar where it fits, the share and the time left kept longest.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "still/progress.h"

namespace {

TEST(ProgressLine, FitsEveryWidthAndKeepsTheShareLongest) {
  const std::optional<double> times[] = {std::nullopt, 5.0, 3 * 60.0,
                                         7 * 3600.0 + 60, 5 * 86400.0};
  for (int columns = 1; columns <= 200; ++columns)
    for (const std::optional<double> left : times)
      for (const double fraction : {0.0, 0.071, 0.5, 1.0}) {
        SCOPED_TRACE(std::to_string(columns) + " columns, " +
                     std::to_string(fraction));
        const std::string line = progressLine(fraction, left, columns);
        // The last column stays empty, so no terminal wraps the line.
        EXPECT_LT(int(line.size()), columns) << "'" << line << "'";
        const std::string share = std::to_string(int(100 * fraction)) + "%";
        if (columns > int(share.size())) {
          EXPECT_NE(line.find(share), std::string::npos) << line;
        }
        if (columns >= 60) {
          EXPECT_TRUE(line.starts_with("[")) << line;
          EXPECT_EQ(line.find("left") != std::string::npos, bool(left)) << line;
        }
        if (line.starts_with("[")) {
          EXPECT_GE(line.find(']'), 11u) << "a bar of some use: " << line;
        }
      }
}

TEST(ProgressLine, BarAndTimeLeft) {
  EXPECT_EQ(progressLine(0.5, 42.0, 120), "[" + std::string(20, '#') +
                                              std::string(20, ' ') +
                                              "]  50%  42 s left");
  EXPECT_EQ(progressLine(0.25, 125.0, 20), "25%  3 min left");
  EXPECT_TRUE(progressLine(0.25, 2 * 3600.0 + 600, 120)
                  .ends_with("]  25%  2 h 10 min left"));
  EXPECT_EQ(progressLine(0.01, 3 * 86400.0 + 1, 10), "1%");
  EXPECT_EQ(progressLine(1, std::nullopt, 3), "");
}

} // namespace
