/*
 * Brings up a Plasma desktop inside a KWin session and takes it down again. The constructor
 * installs the wallpaper under a prefix in KWin's runtime folder, makes the Desktop folder, then
 * starts kactivitymanagerd, kded5 and plasmashell through one helper that sets their environment
 * and log. The shell counts as up once it answers a script over D-Bus, so later scripts have
 * something to run in. A restart takes the same path, with a new log file.
 */
#include "tests/plasma_session.h"

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {
// Where Debian keeps the activity manager, which is no command of PATH's.
const char *const activityManagers[] = {
    "/usr/lib/x86_64-linux-gnu/libexec/kactivitymanagerd",
    "/usr/libexec/kactivitymanagerd", "/usr/lib/libexec/kactivitymanagerd"};

std::string activityManager() {
  for (const char *path : activityManagers)
    if (access(path, X_OK) == 0)
      return path;
  return {};
}

// Folders made here belong to the user running the test, so unless that is the test user itself,
// the clients could not write to them without the chown.
void giveToTestUser(const fs::path &path) {
  const TestUser &user = testUser();
  if (!user.own && chown(path.c_str(), user.uid, user.gid) != 0)
    throw std::runtime_error("cannot give " + path.string() + " to " +
                             user.name);
}
} // namespace

// The first part found missing is named, for the skip message; empty means that all were found.
std::string PlasmaSession::missingPart() {
  const std::string missing = missingProgram(
      {"kwin_wayland", "dbus-run-session", "plasmashell", "kded5", "gdbus"});
  if (!missing.empty())
    return missing;
  if (activityManager().empty())
    return "kactivitymanagerd";
  return {};
}

PlasmaSession::PlasmaSession(const fs::path &folder, int width, int height,
                             int outputs, Panels panels,
                             const std::vector<std::string> &shellEnv,
                             std::chrono::milliseconds timeout)
    : folder_(folder), shellEnv_(shellEnv),
      kwin_(folder, width, height, outputs) {
  // kwin_ is a member built before this body runs, so its runtime folder is already there to hold
  // the prefix and ~/Desktop.
  const fs::path home = kwin_.runtime();
  prefix_ = home / "prefix";
  const CommandResult installed =
      runCommand({ORBELANE_CMAKE_COMMAND, "--install", ORBELANE_BUILD_DIR,
                  "--prefix", prefix_.string(), "--component", "plasma"},
                 folder_, 60s);
  if (installed.status != 0)
    throw std::runtime_error("cmake --install of the wallpaper: status " +
                             std::to_string(installed.status) + ": " +
                             installed.err);
  fs::create_directories(desktopFolder());
  giveToTestUser(desktopFolder());

  // Neither of these two is waited for; the only wait is startShell's, for plasmashell to answer.
  activities_.emplace(startClient({activityManager()}, "kactivitymanagerd"));
  kded_.emplace(startClient({"kded5"}, "kded5"));
  startShell(timeout);
  std::string why;
  if (panels == Panels::removed &&
      !evaluate("panels().forEach(function (p) { p.remove(); });", &why))
    throw std::runtime_error("the panels could not be removed: " + why +
                             "; plasmashell said:\n" + shellLogTail());
}

PlasmaSession::~PlasmaSession() {
  // Last started, first ended, while kwin_ still runs, since members are destroyed after this
  // body. shell_ can be empty if a restart could not start it.
  for (std::optional<Child> *child : {&shell_, &kded_, &activities_})
    if (*child)
      endWithDescendants(**child);
}

fs::path PlasmaSession::desktopFolder() const {
  return kwin_.runtime() / "Desktop";
}

std::string PlasmaSession::shellLogTail(int lines) const {
  return lastLinesOf(shellLog_, lines);
}

Child PlasmaSession::startClient(const std::vector<std::string> &command,
                                 const std::string &log,
                                 const std::vector<std::string> &env) {
  const char *systemBus = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
  // Without an address of its own a client would fall back to the machine's system bus, so one
  // that leads nowhere is given when the test has none.
  std::vector<std::string> withQt{
      "QT_QPA_PLATFORM=wayland",
      std::string("DBUS_SYSTEM_BUS_ADDRESS=") +
          (systemBus ? systemBus : "unix:path=/nonexistent/orbelane-no-bus")};
  // Later words of env's override earlier ones.
  withQt.insert(withQt.end(), env.begin(), env.end());
  // startShell builds this same path for shellLog_, so the two must change together.
  const std::string file = (folder_ / (log + ".log")).string();
  return Child(kwin_.clientCommand(command, withQt), {},
               ChildIo{file, file, ""});
}

void PlasmaSession::startShell(std::chrono::milliseconds timeout) {
  // Counted so that a restart does not write over the earlier log: the first start gives
  // plasmashell-1.log, the next plasmashell-2.log.
  const std::string n = std::to_string(++shellStarts_);
  shellLog_ = folder_ / ("plasmashell-" + n + ".log");
  std::vector<std::string> env{
      "XDG_DATA_DIRS=" + (prefix_ / "share").string() + ":/usr/share",
      "QML2_IMPORT_PATH=" + (prefix_ / ORBELANE_QML_DIR).string()};
  env.insert(env.end(), shellEnv_.begin(), shellEnv_.end());
  shell_.emplace(
      startClient({"plasmashell", "--no-respawn"}, "plasmashell-" + n, env));
  // Up once it runs a script.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string why;
  while (std::chrono::steady_clock::now() < deadline) {
    // Looked at before each try, so a shell that has died is reported at once and not after the
    // whole timeout.
    if (!shell_->running())
      throw std::runtime_error("plasmashell ended while starting, status " +
                               std::to_string(shell_->wait(0ms).value_or(-1)) +
                               "; it said:\n" + shellLogTail());
    // One call may last 8 s or more and the deadline is checked only between calls, so the wait
    // can run past `timeout` by that much.
    if (evaluate("print('up')", &why))
      return;
    std::this_thread::sleep_for(300ms);
  }
  throw std::runtime_error("plasmashell did not answer a script within " +
                           secondsOf(timeout) + " (" + why + "); it said:\n" +
                           shellLogTail());
}

void PlasmaSession::restartShell(std::chrono::milliseconds timeout) {
  // Ended before the new one starts, so that a script cannot be answered by the old shell.
  endWithDescendants(*shell_);
  shell_.reset();
  startShell(timeout);
}

std::optional<std::string> PlasmaSession::evaluate(const std::string &script,
                                                   std::string *why) {
  const CommandResult call = kwin_.asClient(
      {"gdbus", "call", "--session", "--timeout", "8", "--dest",
       "org.kde.plasmashell", "--object-path", "/PlasmaShell", "--method",
       "org.kde.PlasmaShell.evaluateScript", script});
  // The text is gdbus's print of the reply, quotes and brackets included, as in ('7',); the caller
  // takes out what it needs.
  if (call.status == 0)
    return call.out;
  // A negative status stands for the 10 s limit on the command, which is longer than gdbus's own 8
  // s, so a slow shell is normally reported by gdbus itself.
  if (why)
    *why = call.status < 0 ? "gdbus took more than 10 s"
                           : "gdbus: status " + std::to_string(call.status) +
                                 ": " + withoutLastNewline(call.err);
  return std::nullopt;
}
