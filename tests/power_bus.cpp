/*
 * Runs a private D-Bus system bus with a mock UPower on it and checks that a program under test
 * follows the power source. Commands run with a time limit and their output read back from a file;
 * these are how the bus is queried and changed. The bus must be listening before the mock starts,
 * and the mock must own its name before OnBattery can be set. The checks at the end know nothing
 * of the bus: they compare pictures and processor ticks of a process, and the sequence of flips
 * joins the two halves.
 */
#include "tests/power_bus.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

#include "tests/resting.h"

namespace fs = std::filesystem;

namespace {
// Debian's python3-dbusmock is the system Python's, whatever python3 is
// first on PATH.
const std::string python = "/usr/bin/python3";

struct Ran {
  int status = -1; // -1: not ended within its time, and ended then
  std::string out;
};

// Output and errors go to one file in `folder`, so calls sharing a folder must run one after
// another. The inner block destroys the child before the file is read.
Ran runWithin(const std::vector<std::string> &argv, const fs::path &folder,
              const std::vector<std::string> &env,
              std::chrono::milliseconds timeout) {
  const fs::path out = folder / "command.out";
  Ran ran;
  {
    Child child(argv, env, ChildIo{out.string(), out.string(), ""});
    ran.status = child.wait(timeout).value_or(-1);
  }
  ran.out = slurp(out.string());
  return ran;
}
} // namespace

std::string missingForPowerBus() {
  // `command -v` is built into the shell, hence sh. A timeout gives -1 and so counts as missing
  // too.
  for (const std::string program : {"dbus-daemon", "gdbus"})
    if (runWithin({"sh", "-c", "command -v " + program},
                  fs::temp_directory_path(), {}, 10s)
            .status != 0)
      return program;
  if (runWithin({python, "-c", "import dbusmock"}, fs::temp_directory_path(),
                {}, 20s)
          .status != 0)
    return "python3-dbusmock";
  return {};
}

PowerBus::PowerBus(bool onBattery, std::chrono::milliseconds timeout) {
  // Short: the socket's path must fit a sockaddr_un.
  std::string name = fs::temp_directory_path() / "orbelane-bus-XXXXXX";
  // mkdtemp replaces the X's in place, so afterwards `name` is the folder really made.
  if (!mkdtemp(name.data()))
    throw std::runtime_error("cannot make a folder " + name);
  folder_ = name;
  // Readable by a compositor's user too; the programs under test run as the
  // test's own.
  fs::permissions(folder_, fs::perms::owner_all | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec);
  const fs::path socket = folder_ / "system_bus_socket";
  address_ = "unix:path=" + socket.string();
  const fs::path config = folder_ / "system.conf";
  std::ofstream(config)
      << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus "
         "Configuration 1.0//EN\"\n"
         " \"http://www.freedesktop.org/standards/dbus/1.0/"
         "busconfig.dtd\">\n"
         "<busconfig>\n"
         "  <type>system</type>\n"
         "  <listen>"
      << address_
      << "</listen>\n"
         "  <auth>EXTERNAL</auth>\n"
         "  <policy context=\"default\">\n"
         "    <allow user=\"*\"/>\n"
         "    <allow own=\"*\"/>\n"
         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
         "    <allow eavesdrop=\"true\"/>\n"
         "  </policy>\n"
         "</busconfig>\n";
  const fs::path log = folder_ / "bus.log";
  // With --nofork the daemon stays the process started here, so running() and stop() act on the
  // bus itself.
  daemon_.emplace(
      std::vector<std::string>{"dbus-daemon", "--nofork", "--nopidfile",
                               "--config-file=" + config.string()},
      std::vector<std::string>{}, ChildIo{log.string(), log.string(), ""});
  // One deadline covers both waits: if the socket takes 3 s of 20, UPower has 17 left.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::error_code error;
  while (!fs::is_socket(socket, error) && daemon_->running() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  // The loop also ends when the daemon exits or time runs out, so the socket is looked for once
  // more.
  if (!fs::is_socket(socket, error))
    throw std::runtime_error("dbus-daemon made no socket " + socket.string() +
                             " in time; it said: " + slurp(log.string()));

  const fs::path upowerLog = folder_ / "upower.log";
  upower_.emplace(
      std::vector<std::string>{python, "-m", "dbusmock", "--system",
                               "--template", "upower", "--parameters",
                               onBattery ? R"({"OnBattery": true})"
                                         : R"({"OnBattery": false})"},
      std::vector<std::string>{variable()},
      ChildIo{upowerLog.string(), upowerLog.string(), ""});
  // A running process may not own its name yet, so the bus is asked.
  while (!upowerThere() && upower_->running() &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  if (!upowerThere())
    throw std::runtime_error(
        "the UPower stand-in did not take org.freedesktop.UPower in time; it "
        "said: " +
        slurp(upowerLog.string()));
}

PowerBus::~PowerBus() {
  // UPower goes before the bus it is connected to, and the folder last, since both log into it.
  upower_.reset();
  daemon_.reset();
  std::error_code ignored; // nothing to be done about it in a destructor
  fs::remove_all(folder_, ignored);
}

// The bus daemon answers NameHasOwner itself. A failed call, as when the bus is gone, also gives
// false.
bool PowerBus::upowerThere() {
  const Ran ran =
      runWithin({"gdbus", "call", "--system", "--dest", "org.freedesktop.DBus",
                 "--object-path", "/org/freedesktop/DBus", "--method",
                 "org.freedesktop.DBus.NameHasOwner", "org.freedesktop.UPower"},
                folder_, {variable()}, 10s);
  return ran.status == 0 && ran.out.find("true") != std::string::npos;
}

void PowerBus::setOnBattery(bool onBattery) {
  // Properties.Set takes a variant, which gdbus writes in angle brackets.
  const Ran ran = runWithin(
      {"gdbus", "call", "--system", "--dest", "org.freedesktop.UPower",
       "--object-path", "/org/freedesktop/UPower", "--method",
       "org.freedesktop.DBus.Properties.Set", "org.freedesktop.UPower",
       "OnBattery", onBattery ? "<true>" : "<false>"},
      folder_, {variable()}, 10s);
  if (ran.status != 0)
    throw std::runtime_error("UPower did not take OnBattery within 10 s: " +
                             ran.out);
}

void PowerBus::endUPower() {
  upower_->stop();
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The bus gives up the name only once it notices the closed connection, so a stopped process is
  // not enough.
  while (upowerThere())
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("org.freedesktop.UPower still had an owner 10 s "
                               "after its stand-in was ended");
    else
      std::this_thread::sleep_for(50ms);
}

void PowerBus::endBus() {
  // The bus goes first: otherwise clients could see UPower's name vanish from a live bus, which is
  // endUPower's case.
  daemon_->stop();
  upower_->stop();
}

bool grows(pid_t pid, const Look &look, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::optional<Picture> before = look();
  const long used = cpuTicks(pid);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(300ms);
    const std::optional<Picture> now = look();
    // Pictures are compared with the look just before, ticks with the start. A failed look leaves
    // `before` empty, so the next round cannot succeed either.
    if (before && now && now->pixels != before->pixels && cpuTicks(pid) > used)
      return true;
    before = now;
  }
  return false;
}

bool rests(pid_t pid, const Look &look, std::string &why) {
  const std::optional<Picture> before = look();
  const long used = cpuTicks(pid);
  std::this_thread::sleep_for(2s);
  // Ticks are read before the second look, so the cost of taking pictures stays out of the count.
  const long ticks = cpuTicks(pid) - used;
  const std::optional<Picture> after = look();
  if (!before || !after) {
    why = "no picture to look at";
    return false;
  }
  const long differ = differing(*before, *after);
  why = std::to_string(differ) + " pixels changed and " +
        std::to_string(ticks) + " clock ticks were used in 2 s";
  // One tick passes and two fail, even with no pixel changed. `why` is filled in either way.
  return differ == 0 && ticks <= 1;
}

int expectFollowsPower(PowerBus &bus, pid_t pid, const Look &look) {
  struct Flip {
    const char *what;
    std::function<void()> act;
    bool rest;
  };
  // Order matters: each flip starts from the state the last one left, and UPower's end comes last
  // because nothing starts it again.
  const Flip flips[] = {
      {"on battery", [&] { bus.setOnBattery(true); }, true},
      {"back on mains", [&] { bus.setOnBattery(false); }, false},
      {"on battery again", [&] { bus.setOnBattery(true); }, true},
      {"on mains again", [&] { bus.setOnBattery(false); }, false},
      {"on battery a third time", [&] { bus.setOnBattery(true); }, true},
      {"UPower gone while on battery", [&] { bus.endUPower(); }, false},
  };
  // This first check is not counted, so the result is at most 6.
  EXPECT_TRUE(grows(pid, look, 10s)) << "not growing on mains at first";
  int passed = 0;
  for (const Flip &flip : flips) {
    flip.act();
    bool held;
    std::string why;
    if (flip.rest) {
      // The change reaches the program in a moment; a tick it had begun
      // ends first.
      std::this_thread::sleep_for(500ms);
      held = rests(pid, look, why);
      EXPECT_TRUE(held) << flip.what << ": not resting: " << why;
    } else {
      held = grows(pid, look, 10s);
      EXPECT_TRUE(held) << flip.what << ": not growing again within 10 s";
    }
    // Failed expectations do not stop the loop, so later flips still run and count; an exception
    // from `act` does end it.
    passed += held;
  }
  return passed;
}
