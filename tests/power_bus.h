// A system bus of the test's own, never the machine's, with python3-dbusmock's
// UPower on it; and the flips of the power source that the saver and the
// wallpaper are taken through, each checked on their pixels and processor
// time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "tests/child.h"
#include "tests/picture.h"

// The first of dbus-daemon, gdbus and python3-dbusmock that is missing, or
// empty when the bus can be had.
std::string missingForPowerBus();

class PowerBus {
public:
  // A dbus-daemon with a configuration of its own, listening in a folder of
  // its own, and UPower on it, on mains (OnBattery false) or not. Throws,
  // saying what it waited for, if either is not there within `timeout`.
  explicit PowerBus(bool onBattery = false,
                    std::chrono::milliseconds timeout = 20s);
  ~PowerBus(); // ends both by their PIDs
  PowerBus(const PowerBus &) = delete;
  PowerBus &operator=(const PowerBus &) = delete;

  // DBUS_SYSTEM_BUS_ADDRESS=... for a program under test.
  std::string variable() const { return "DBUS_SYSTEM_BUS_ADDRESS=" + address_; }

  // UPower's OnBattery set (and PropertiesChanged sent); throws if UPower
  // did not take it within 10 s.
  void setOnBattery(bool onBattery);
  // UPower ended, and back once its name has no owner; throws if that took
  // over 10 s.
  void endUPower();
  // The bus itself ended, UPower with it.
  void endBus();

private:
  bool upowerThere();
  std::filesystem::path folder_;
  std::string address_;
  std::optional<Child> daemon_, upower_;
};

// What the flips look at: the picture the program shows now (nothing when it
// cannot be had; the check then fails saying so).
using Look = std::function<std::optional<Picture>()>;

// Takes the program `pid` from mains to battery and back, twice, then to
// battery and UPower gone: on battery the picture stays the same and the
// process uses at most one clock tick over 2 s; on mains (and with UPower
// gone) it grows again. Returns how many flips passed.
int expectFollowsPower(PowerBus &bus, pid_t pid, const Look &look);

// Whether the picture changes within `timeout` (two looks a moment apart
// differ), and the process used processor time meanwhile.
bool grows(pid_t pid, const Look &look, std::chrono::milliseconds timeout);
// Whether the picture stays the same over 2 s and the process uses at most
// one clock tick; `why` says what was seen otherwise.
bool rests(pid_t pid, const Look &look, std::string &why);
