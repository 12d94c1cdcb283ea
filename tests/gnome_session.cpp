#include "tests/gnome_session.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {
// Files and folders made for the session are the test user's, as they
// would be in a user's own home.
void giveToTestUser(const fs::path &path) {
  const TestUser &user = testUser();
  if (!user.own && chown(path.c_str(), user.uid, user.gid) != 0)
    throw std::runtime_error("cannot give " + path.string() + " to " +
                             user.name);
}

void writeFile(const fs::path &file, const std::string &text) {
  std::vector<fs::path> made;
  for (fs::path folder = file.parent_path(); !fs::exists(folder);
       folder = folder.parent_path())
    made.push_back(folder);
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    fs::create_directory(*it);
    giveToTestUser(*it);
  }
  std::ofstream out(file);
  out << text;
  if (!out.flush())
    throw std::runtime_error("cannot write " + file.string());
  giveToTestUser(file);
}

std::string comm(pid_t pid) {
  return withoutLastNewline(slurp("/proc/" + std::to_string(pid) + "/comm"));
}

// An X server's lock file and socket left by one that is gone (Xwayland
// killed before mutter removed them).
void removeStaleDisplay(const std::string &display) {
  if (display.size() < 2)
    return;
  const std::string number = display.substr(1);
  const fs::path lock = "/tmp/.X" + number + "-lock";
  pid_t holder = 0;
  std::istringstream(slurp(lock.string())) >> holder;
  if (holder <= 0 || processRunning(holder))
    return;
  std::error_code ignored;
  fs::remove(lock, ignored);
  fs::remove("/tmp/.X11-unix/X" + number, ignored);
}

// Both buses: anyone on them may own any name and call anything, as on a
// session bus; no service is started on demand, so every process of the
// session is a descendant of the one the test started.
const char *const busConfig =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
} // namespace

std::string GnomeSession::missing() {
  const std::string program = missingProgram(
      {"gnome-shell", "Xwayland", "dbus-run-session", "dbus-daemon"});
  return program.empty() ? std::string() : program + " is not installed";
}

GnomeSession::GnomeSession(const fs::path &folder, int width, int height,
                           std::chrono::milliseconds timeout)
    : folder_(folder) {
  const std::string n = std::to_string(nextSessionNumber());
  log_ = folder / ("gnome-shell-" + n + ".log");
  const fs::path runtime = runtime_.path();
  shot_ = runtime / "shot.png";
  shooter_ = copyProgram(ORBELANE_GNOME_SHOT_PATH, runtime);
  writeFile(runtime / "bus.conf", busConfig);
  // Read by the shell at its start: no animations (the overview leaves at
  // once) and no blanking for idleness.
  writeFile(runtime / ".config/glib-2.0/settings/keyfile",
            "[org/gnome/desktop/interface]\nenable-animations=false\n"
            "[org/gnome/desktop/session]\nidle-delay=uint32 0\n");
  // Without a display manager the shell says once, in a notification over
  // the screen, that it cannot lock it; this file says it has said so.
  writeFile(runtime / ".local/share/gnome-shell/lock-warning-shown", "");

  const fs::path busFile = runtime / "bus-address";
  const std::string systemBus =
      "unix:path=" + (runtime / "system-bus").string();
  std::vector<std::string> argv = asTestUser();
  argv.insert(
      argv.end(),
      {"env", "-i", pathVariable(), "HOME=" + runtime.string(),
       "XDG_RUNTIME_DIR=" + runtime.string(), "GSETTINGS_BACKEND=keyfile",
       "dbus-run-session", "--config-file=" + (runtime / "bus.conf").string(),
       "--", "sh", "-c",
       // The system bus is the shell's child once it has taken the
       // shell's place.
       "dbus-daemon --config-file=\"$XDG_RUNTIME_DIR/bus.conf\" "
       "--address=\"$0\" --nofork &\n"
       "echo \"$DBUS_SESSION_BUS_ADDRESS\" > \"$XDG_RUNTIME_DIR/bus-address\"\n"
       "DBUS_SYSTEM_BUS_ADDRESS=\"$0\" exec \"$@\"",
       systemBus, "gnome-shell", "--headless", "--wayland", "--virtual-monitor",
       std::to_string(width) + "x" + std::to_string(height),
       "--wayland-display", "wayland-orbelane"});
  session_.emplace(argv, std::vector<std::string>{},
                   ChildIo{log_.string(), log_.string(), ""});
  // A constructor that throws has no destructor run: what the session
  // started is ended here then.
  try {
    await(timeout);
  } catch (...) {
    end();
    throw;
  }
}

void GnomeSession::await(std::chrono::milliseconds timeout) {
  const fs::path runtime = runtime_.path();
  const fs::path busFile = runtime / "bus-address";
  const std::regex displayLine(
      R"(Using public X11 display (:[0-9]+), \(using (:[0-9]+) for)");
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string waited = "its bus's address in " + busFile.string(), why;
  bool shown = false;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!session_->running())
      throw std::runtime_error(
          "GNOME Shell's session ended while starting, status " +
          std::to_string(session_->wait(0ms).value_or(-1)) + "; it said:\n" +
          logTail());
    std::error_code error;
    std::smatch found;
    const std::string said = slurp(log_.string());
    if (bus_.empty()) {
      std::istringstream(slurp(busFile.string())) >> bus_;
    } else if (!fs::is_socket(runtime / "wayland-orbelane", error)) {
      waited = "its socket wayland-orbelane";
    } else if (display_.empty()) {
      waited = "its line \"Using public X11 display :N\"";
      if (std::regex_search(said, found, displayLine)) {
        display_ = found[1];
        managedDisplay_ = found[2];
      }
    } else if (xauthority_.empty()) {
      waited = "Xwayland's authority file .mutter-Xwaylandauth.*";
      for (const fs::directory_entry &entry :
           fs::directory_iterator(runtime, error))
        if (entry.path().filename().string().starts_with(
                ".mutter-Xwaylandauth."))
          xauthority_ = entry.path();
    } else if (said.find("GNOME Shell started at") == std::string::npos) {
      // Its start ends by showing the overview; left before, it comes back.
      waited = "its line \"GNOME Shell started at\"";
    } else if (!shown) {
      // The overview covers the desktop.
      waited = "the overview to leave";
      const CommandResult left = asClient({shooter_.string(), "overview-off"});
      shown = left.status == 0;
      if (!shown)
        waited += " (status " + std::to_string(left.status) + ": " +
                  withoutLastNewline(left.err) + ")";
    } else {
      waited = "a screenshot";
      if (screenshot("", &why))
        return;
      waited += " (" + why + ")";
    }
    std::this_thread::sleep_for(100ms);
  }
  throw std::runtime_error("GNOME Shell in " + runtime.string() +
                           " did not give " + waited + " within " +
                           secondsOf(timeout) + "; it said:\n" + logTail());
}

void GnomeSession::end() {
  if (!session_)
    return;
  // The shell first, alone: ended so, it ends its Xwayland and removes its
  // displays' files; then whatever is left of what it was seen to run.
  const std::vector<pid_t> all = descendantsOf(session_->pid());
  std::vector<pid_t> shell;
  for (pid_t pid : all)
    if (comm(pid) == "gnome-shell")
      shell.push_back(pid);
  endAll(shell, 10s);
  endAll(all, 5s);
  session_->stop();
  removeStaleDisplay(display_);
  removeStaleDisplay(managedDisplay_);
}

GnomeSession::~GnomeSession() { end(); }

std::vector<std::string> GnomeSession::clientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + runtime_.path().string(),
          "WAYLAND_DISPLAY=wayland-orbelane",
          "DISPLAY=" + display_,
          "XAUTHORITY=" + xauthority_,
          "DBUS_SESSION_BUS_ADDRESS=" + bus_,
          "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" +
              (runtime_.path() / "system-bus").string(),
          "GSETTINGS_BACKEND=keyfile"};
}

std::vector<std::string>
GnomeSession::userCommand(const std::vector<std::string> &command) {
  std::vector<std::string> argv = asTestUser();
  argv.insert(argv.end(), {"env", "-i", pathVariable(),
                           "HOME=" + runtime_.path().string()});
  const std::vector<std::string> env = clientEnvironment();
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

CommandResult GnomeSession::asClient(const std::vector<std::string> &command) {
  return runCommand(userCommand(command), folder_, 10s);
}

Child GnomeSession::start(const std::vector<std::string> &command,
                          const ChildIo &io) {
  return Child(userCommand(command), {}, io);
}

std::optional<Picture> GnomeSession::screenshot(const std::string &,
                                                std::string *why) {
  std::error_code ignored;
  fs::remove(shot_, ignored);
  const CommandResult shot =
      asClient({shooter_.string(), "screenshot", shot_.string()});
  std::optional<Picture> picture;
  if (shot.status == 0)
    picture = readPng(shot_.string());
  if (!picture && why)
    *why = shot.status < 0    ? "gnome_shot took more than 10 s"
           : shot.status != 0 ? "status " + std::to_string(shot.status) + ": " +
                                    withoutLastNewline(shot.err)
                              : "the screenshot cannot be read";
  return picture;
}

bool GnomeSession::movePointer(double dx, double dy, std::string *why) {
  std::ostringstream x, y;
  x << dx;
  y << dy;
  const CommandResult moved =
      asClient({shooter_.string(), "pointer", x.str(), y.str()});
  if (moved.status != 0 && why)
    *why = moved.status < 0 ? "gnome_shot took more than 10 s"
                            : "status " + std::to_string(moved.status) + ": " +
                                  withoutLastNewline(moved.err);
  return moved.status == 0;
}

std::string GnomeSession::logTail(int lines) const {
  return lastLinesOf(log_, lines);
}
