// orbelane-saver --root on two monitors of different sizes side by side:
// each monitor holds the whole field at its own size, the still of its own
// size once the saver rests. Xvfb has no RandR outputs to place (it ignores
// xrandr --setmonitor), so this runs Xorg with its dummy video driver, which
// has real ones; that takes root.
#include <unistd.h>

#include <fstream>
#include <regex>

#include "tests/resting.h"
#include "tests/window_fixture.h"

namespace {

const char *const dummyDriver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";

// All monitors' canvases lie in one framebuffer of the root window's size.
// The one at its lower left corner draws the still's very pixels; another,
// drawn through a viewport away from the corner, meets other rounding where a
// line passes exactly between two pixel centres (187 of 1,310,720 pixels on
// the second monitor here); a tick more or less changes tens of thousands.
constexpr double pixelsAllowedToDiffer = 0.001;

struct Monitor {
  std::string output, mode;
  int x, width, height;
};
// The second has no mode of its size until one is made.
const Monitor monitors[] = {{"DUMMY0", "1920x1080", 0, 1920, 1080},
                            {"DUMMY1", "1280x1024o", 1920, 1280, 1024}};

class TwoMonitors : public testing::Test {
protected:
  void SetUp() override {
    if (geteuid() != 0 || access("/usr/bin/Xorg", X_OK) != 0 ||
        access(dummyDriver, R_OK) != 0)
      GTEST_SKIP() << "needs root, Xorg and its dummy driver "
                      "(xserver-xorg-core, xserver-xorg-video-dummy)";
    const fs::path conf = scratch.path() / "xorg.conf";
    std::ofstream(conf) << "Section \"Device\"\n"
                           "  Identifier \"dummy\"\n"
                           "  Driver \"dummy\"\n"
                           "  VideoRam 256000\n"
                           "EndSection\n"
                           "Section \"Monitor\"\n"
                           "  Identifier \"monitor\"\n"
                           "  HorizSync 5.0 - 1000.0\n"
                           "  VertRefresh 5.0 - 200.0\n"
                           "EndSection\n"
                           "Section \"Screen\"\n"
                           "  Identifier \"screen\"\n"
                           "  Device \"dummy\"\n"
                           "  Monitor \"monitor\"\n"
                           "  DefaultDepth 24\n"
                           "  SubSection \"Display\"\n"
                           "    Depth 24\n"
                           "    Virtual 3200 1080\n"
                           "  EndSubSection\n"
                           "EndSection\n";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    server.emplace(std::vector<std::string>{
        "Xorg", "-noreset", "-nolisten", "tcp", "-config", conf.string(),
        "-logfile", (scratch.path() / "xorg.log").string(), "-displayfd",
        std::to_string(fds[1])});
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty())
        << "Xorg did not start:\n"
        << slurp((scratch.path() / "xorg.log").string());
    name = ":" + number;
    display = XOpenDisplay(name.c_str());
    ASSERT_TRUE(display);

    ASSERT_EQ(
        xrandr({"--newmode", monitors[1].mode, "108.00", "1280", "1328", "1440",
                "1688", "1024", "1025", "1028", "1066", "+hsync", "+vsync"}),
        0);
    ASSERT_EQ(xrandr({"--addmode", monitors[1].output, monitors[1].mode}), 0);
    std::vector<std::string> layout;
    for (const Monitor &m : monitors)
      layout.insert(layout.end(), {"--output", m.output, "--mode", m.mode,
                                   "--pos", std::to_string(m.x) + "x0"});
    ASSERT_EQ(xrandr(layout), 0);
    const std::string listing = (scratch.path() / "monitors").string();
    ASSERT_EQ(Child({"xrandr", "--listmonitors"}, {"DISPLAY=" + name},
                    ChildIo{listing, "", ""})
                  .wait(30s),
              std::optional<int>(0));
    ASSERT_NE(slurp(listing).find("Monitors: 2\n"), std::string::npos)
        << "the server did not take the two monitors:\n"
        << slurp(listing);
  }
  void TearDown() override {
    saver.reset();
    if (display)
      XCloseDisplay(display);
  }

  int xrandr(std::vector<std::string> args) {
    args.insert(args.begin(), "xrandr");
    return Child(args, {"DISPLAY=" + name}).wait(30s).value_or(-1);
  }

  std::vector<std::string> environment() const {
    return {"DISPLAY=" + name, "LIBGL_ALWAYS_SOFTWARE=1",
            "GALLIUM_DRIVER=llvmpipe"};
  }

  Picture screen() {
    auto p = capture(display, DefaultRootWindow(display));
    return p ? *p : Picture{};
  }

  Picture still(const Monitor &m) {
    const std::string png = (scratch.path() / (m.output + ".png")).string();
    EXPECT_EQ(
        Child({ORBELANE_STILL_PATH, "--ticks", "100", "--seed", "3", "--size",
               std::to_string(m.width) + "x" + std::to_string(m.height),
               "--output", png})
            .wait(120s),
        std::optional<int>(0));
    const std::optional<Picture> p = readPng(png);
    EXPECT_TRUE(p) << png;
    return p ? *p : Picture{};
  }

  ScratchFolder scratch;
  std::optional<Child> server;
  std::string name;
  Display *display = nullptr;
  std::optional<Child> saver;
};

TEST_F(TwoMonitors, EachMonitorHoldsTheStillOfItsOwnSize) {
  saver.emplace(std::vector<std::string>{ORBELANE_SAVER_PATH, "--root",
                                         "--ticks", "100", "--seed", "3"},
                environment());
  // At rest: the same picture a second apart, with no processor time used.
  Picture before = screen(), after;
  ASSERT_TRUE(waitUntil(
      [&] {
        const long used = cpuTicks(saver->pid());
        std::this_thread::sleep_for(1s);
        after = screen();
        const bool same = after.pixels == before.pixels &&
                          cpuTicks(saver->pid()) == used &&
                          after.fraction(white) < 1.0;
        before = after;
        return same;
      },
      120s))
      << "the saver did not come to rest";
  for (const Monitor &m : monitors) {
    SCOPED_TRACE(m.output);
    const Picture shown = cropped(after, m.x, 0, m.width, m.height);
    const long differ = differing(shown, still(m));
    std::printf("%s: %ld of %zu pixels differ from the still of its size\n",
                m.output.c_str(), differ, shown.pixels.size());
    EXPECT_LE(double(differ),
              pixelsAllowedToDiffer * double(shown.pixels.size()));
    EXPECT_LT(shown.fraction(white), 0.99) << "lines were drawn";
  }
  saver->signal(SIGTERM);
  EXPECT_EQ(saver->wait(10s), std::optional<int>(0));
}

} // namespace
