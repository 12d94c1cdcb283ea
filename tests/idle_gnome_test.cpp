// orbelane-idle and orbelane for real in a headless GNOME Shell
// (tests/gnome_session.h): idle and a pointer move in turn, and a stop
// signal. The stand-ins of GNOME's idle monitor are in idle_test.cpp.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <iostream>
#include <memory>

#include "tests/child.h"
#include "tests/gnome_session.h"
#include "tests/idle_program.h"
#include "tests/scratch.h"

namespace {

// Whether the screen shows orbelane's canvas: white with faint grey lines,
// so nearly every pixel an unsaturated light grey, where GNOME's background
// has none such.
double canvasShare(const Picture &shot) {
  long light = 0;
  for (std::uint32_t p : shot.pixels) {
    const int r = Picture::red(p), g = Picture::green(p), b = Picture::blue(p);
    light += r >= 200 && r == g && g == b;
  }
  return double(light) / double(shot.pixels.size());
}
constexpr double canvasAtLeast = 0.9;

class IdleOnGnome : public testing::Test {
protected:
  void TearDown() override {
    if (HasFailure() && gnome)
      std::cerr << "GNOME Shell's last lines:\n" << gnome->logTail(8) << "\n";
  }
  // The screen's canvas share within `timeout` satisfies `wanted`; the
  // last share seen in `seen`.
  bool screenWithin(std::chrono::milliseconds timeout,
                    const std::function<bool(double)> &wanted, double &seen) {
    return within(timeout, [&] {
      std::string why;
      const std::optional<Picture> shot = gnome->screenshot("", &why);
      seen = shot ? canvasShare(*shot) : -1;
      return shot && wanted(seen);
    });
  }
  // GNOME Shell's overview shown, through its OverviewActive property;
  // whether it was within 10 s.
  bool showOverview() {
    const std::vector<std::string> property{
        "gdbus",           "call",          "--session",        "--dest",
        "org.gnome.Shell", "--object-path", "/org/gnome/Shell", "--method"};
    const auto call = [&](const std::vector<std::string> &rest) {
      std::vector<std::string> argv = property;
      argv.insert(argv.end(), rest.begin(), rest.end());
      return gnome->asClient(argv);
    };
    call({"org.freedesktop.DBus.Properties.Set", "org.gnome.Shell",
          "OverviewActive", "<true>"});
    return within(10s, [&] {
      return call({"org.freedesktop.DBus.Properties.Get", "org.gnome.Shell",
                   "OverviewActive"})
                 .out == "(<true>,)\n";
    });
  }
  ScratchFolder scratch;
  std::unique_ptr<GnomeSession> gnome;
};

// orbelane-idle --after 2, with its default command (the build tree's
// orbelane beside it): the canvas shows after 2 s idle where GNOME's
// background was, a pointer move ends it and leaves no child, three times;
// then a stop signal while it runs: status 0, and no child left.
TEST_F(IdleOnGnome, CanvasAtIdleEndedByPointerAndStop) {
  if (const std::string missing = GnomeSession::missing(); !missing.empty())
    GTEST_SKIP() << missing << ": this check needs it";
  gnome = std::make_unique<GnomeSession>(scratch.path(), 1024, 768);
  std::string why;
  const std::optional<Picture> background = gnome->screenshot("", &why);
  ASSERT_TRUE(background) << why;
  ASSERT_LT(canvasShare(*background), 0.5)
      << "GNOME's own screen already looks like the canvas";

  const fs::path err = scratch.path() / "idle.err";
  // The window program beside it, as when installed: its default command.
  gnome->program(ORBELANE_WINDOW_PATH);
  Child program = gnome->start({gnome->program(idle).string(), "--after", "2"},
                               ChildIo{"", err.string(), ""});
  const auto children = [&] { return descendantsOf(program.pid()); };
  double share = 0;
  for (int cycle = 1; cycle <= 4; ++cycle) {
    SCOPED_TRACE("cycle " + std::to_string(cycle));
    ASSERT_TRUE(screenWithin(
        30s, [](double s) { return s >= canvasAtLeast; }, share))
        << "no canvas 30 s into an idle; its share of the screen " << share
        << "; orbelane-idle said: " << slurp(err.string());
    const std::vector<pid_t> child = children();
    ASSERT_EQ(child.size(), 1u) << "orbelane-idle's children";
    if (cycle == 4)
      break;
    // The overview, as GNOME Shell shows it after login, is on when the
    // next idle comes: the canvas must cover the screen all the same.
    if (cycle == 1) {
      ASSERT_TRUE(showOverview()) << "the overview did not show";
    }
    ASSERT_TRUE(gnome->movePointer(12, 7, &why)) << why;
    EXPECT_TRUE(within(10s, [&] { return children().empty(); }))
        << "orbelane still runs 10 s after the pointer moved";
    EXPECT_TRUE(screenWithin(
        10s, [](double s) { return s < 0.5; }, share))
        << "the canvas is still shown; its share " << share;
  }
  const pid_t child = children().at(0);
  program.signal(SIGTERM);
  EXPECT_EQ(program.wait(10s), 0) << slurp(err.string());
  EXPECT_FALSE(processRunning(child)) << "orbelane left running";
  EXPECT_EQ(slurp(err.string()), "");
}

} // namespace
