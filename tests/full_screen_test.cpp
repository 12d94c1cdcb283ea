// Many changes of size under a window manager, on a busy machine: every one
// must end in a white canvas, never a black one.
#include <unistd.h>

#include "tests/window_fixture.h"

namespace {

class UnderWindowManager : public RunningProgram, public testing::Test {
protected:
  void SetUp() override { startAll(true); }
};

TEST_F(UnderWindowManager, EveryFullScreenToggleComesUpWhite) {
  std::vector<Child> load;
  for (long i = 0; i < sysconf(_SC_NPROCESSORS_ONLN); ++i)
    load.emplace_back(
        std::vector<std::string>{"sh", "-c", "while :; do :; done"});

  constexpr int changes = 120;
  int black = 0;
  bool full = true;
  waitForCanvas();
  for (int i = 0; i < changes; ++i) {
    std::this_thread::sleep_for(100ms); // a few ticks on the new canvas
    full = !full;
    setFullScreen(server.display(), window, full);
    const int w = full ? screenWidth : 1024;
    const int h = full ? screenHeight : 768;
    ASSERT_TRUE(waitUntil([&] { return hasSize(w, h); }, 10s)) << i;
    Picture p;
    const bool wiped = waitUntil(
        [&] {
          p = picture();
          return p.width == w && p.fraction(white) > 0.95;
        },
        3s);
    if (!wiped) {
      ++black;
      p.savePpm(testing::TempDir() + "toggle-" + std::to_string(i) + ".ppm");
      ADD_FAILURE() << "change " << i << " to " << w << "x" << h << ": white "
                    << p.fraction(white) << ", black " << p.fraction(0);
    }
  }
  EXPECT_EQ(black, 0) << "of " << changes << " changes of size";
  load.clear();
  expectQuitsWith(XK_q, false);
}

} // namespace
