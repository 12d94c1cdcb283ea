// A fresh Wine prefix of the test's own on an X server of its own, for the
// tests of orbelane.scr and its installer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/child.h"

// Whether Wine's programs are on PATH; the tests that need them are skipped
// where they are not.
inline bool wineInstalled() {
  return onPath("wine") && onPath("wineboot") && onPath("wineserver");
}

class WinePrefix {
public:
  // Makes the prefix `path` with wineboot -i, its log in `log`, on the X
  // server that `xEnvironment` names; fails the test where it could not.
  void boot(const std::filesystem::path &path,
            std::vector<std::string> xEnvironment,
            const std::filesystem::path &log) {
    env_ = std::move(xEnvironment);
    env_.insert(env_.end(), {"WINEPREFIX=" + path.string(), "WINEARCH=win64",
                             "WINEDEBUG=-all",
                             // No offer to download Mono or Gecko.
                             "WINEDLLOVERRIDES=mscoree,mshtml=",
                             // No session bus: without an address Wine
                             // starts a dbus-launch of its own, which
                             // outlives the prefix.
                             "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
                             "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent"});
    const auto start = std::chrono::steady_clock::now();
    // Measured at about 5 s here; a first start on a slow machine takes
    // much longer.
    const std::optional<int> status =
        Child({"wineboot", "-i"}, env_, ChildIo{log, log, ""}).wait(300s);
    ASSERT_EQ(status, std::optional<int>(0))
        << "wineboot -i did not make the prefix within 300 s: " << slurp(log);
    booted_ = true;
    // wineboot returns while the programs it started still end and the
    // registry is still being written; the first program after it could
    // meet a server on its way out. Waiting for that server to end leaves
    // a settled prefix, and the next program starts a server of its own.
    ASSERT_EQ(Child({"wineserver", "-w"}, env_).wait(60s),
              std::optional<int>(0))
        << "the prefix's Wine server did not end within 60 s of wineboot";
    std::printf(
        "wineboot -i took %.1f s\n",
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start)
            .count());
  }

  // Ends the prefix's Wine server and what runs in it, no other prefix's;
  // nothing where the prefix was never made.
  void end() {
    if (!booted_)
      return;
    booted_ = false;
    EXPECT_TRUE(Child({"wineserver", "-k"}, env_).wait(60s))
        << "wineserver -k did not end within 60 s";
  }

  // The environment of the programs run in the prefix.
  const std::vector<std::string> &env() const { return env_; }

private:
  std::vector<std::string> env_;
  bool booted_ = false;
};
