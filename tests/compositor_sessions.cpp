/*
 * Starts phoc or KWin without a screen in a runtime folder of its own, and lets the constructor
 * return only once screenshots of its outputs succeed. Each session writes its files first, starts
 * the compositor through `env -i` so that nothing of the test's environment leaks in, and then
 * polls until a deadline; if that passes, or the process ends early, it throws with the log's last
 * lines. Tests then reach the compositor by the folder and socket name in clientEnvironment(), and
 * a screenshot is a separate program's file, read back.
 */
#include "tests/compositor_sessions.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {
// A binary PPM as kwin_shot writes it.
std::optional<Picture> readPpm(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, most = 0;
  if (!(in >> magic >> width >> height >> most) || magic != "P6" ||
      most != 255 || width <= 0 || height <= 0)
    return std::nullopt;
  in.get(); // the one whitespace before the pixels
  // Widened before multiplying, so that a large picture does not overflow int; 1920 by 1080 takes
  // 6220800 bytes.
  std::vector<std::uint8_t> rgb(std::size_t(width) * std::size_t(height) * 3);
  if (!in.read(reinterpret_cast<char *>(rgb.data()),
               std::streamsize(rgb.size())))
    return std::nullopt;
  return Picture::fromRgb(width, height, rgb);
}

// A socket named wayland-* in `folder`, or empty.
std::string waylandSocket(const fs::path &folder) {
  std::error_code error;
  // The type is checked as well as the name, since libwayland puts a lock file such as
  // wayland-0.lock beside the socket. A folder that cannot be opened counts as one without a
  // socket.
  for (const fs::directory_entry &entry : fs::directory_iterator(folder, error))
    if (entry.is_socket(error) &&
        entry.path().filename().string().starts_with("wayland-"))
      return entry.path().filename();
  return {};
}
} // namespace

int nextSessionNumber() {
  // The first call gives 1, and no two calls in a process give the same number, so sessions that
  // share a folder keep separate logs.
  static std::atomic<int> number{0};
  return ++number;
}

std::string pathVariable() {
  const char *path = std::getenv("PATH");
  // `env -i` clears PATH with the rest, so it has to be handed on by name; the fallback serves a
  // test that has none.
  return std::string("PATH=") + (path ? path : "/usr/bin:/bin");
}

std::string withoutLastNewline(std::string text) {
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

std::string secondsOf(std::chrono::milliseconds timeout) {
  // Cut to whole seconds: 1500 ms gives "1 s".
  return std::to_string(
             std::chrono::duration_cast<std::chrono::seconds>(timeout)
                 .count()) +
         " s";
}

fs::path copyProgram(const fs::path &from, const fs::path &folder) {
  const fs::path to = folder / from.filename();
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  // Readable and executable for everyone, since the test user may be another than the one who owns
  // the copy.
  fs::permissions(to, fs::perms::owner_all | fs::perms::group_read |
                          fs::perms::group_exec | fs::perms::others_read |
                          fs::perms::others_exec);
  return to;
}

RuntimeFolder::RuntimeFolder(const std::string &prefix) {
  // Short: the path of a socket in it must fit a sockaddr_un.
  std::string name = fs::temp_directory_path() / (prefix + "XXXXXX");
  // Puts the name it chose in place of the X's, in `name` itself.
  if (!mkdtemp(name.data()))
    throw std::runtime_error("cannot make a runtime folder " + name);
  path_ = name;
  makeRuntimeFolder(path_);
}

RuntimeFolder::~RuntimeFolder() {
  std::error_code ignored; // nothing to be done about it in a destructor
  fs::remove_all(path_, ignored);
}

// The descendants are looked up while the child still lives: once it is gone, its children get
// another parent and are no longer found below it.
void endWithDescendants(Child &child) {
  // The deepest first, so none is left without the one that would end it.
  endAll(descendantsOf(child.pid()), 5s);
  // The child itself, which descendantsOf() leaves out; this also reaps it.
  child.stop();
}

// --- phoc --------------------------------------------------------------------

PhocSession::PhocSession(const fs::path &folder, const std::string &size,
                         std::chrono::milliseconds timeout)
    : folder_(folder) {
  const std::string n = std::to_string(nextSessionNumber());
  log_ = folder / ("phoc-" + n + ".log");
  shot_ = folder / ("phoc-shot-" + n + ".png");
  const fs::path ini = runtime_.path() / "phoc.ini";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // phoc starts.
  std::ofstream(ini) << "[core]\nxwayland = false\n"
                     << "[output:HEADLESS-1]\nmode = " << size
                     << "\nscale = 1\n";
  fs::permissions(ini, fs::perms::owner_read | fs::perms::owner_write |
                           fs::perms::group_read | fs::perms::others_read);
  std::vector<std::string> argv = asTestUser();
  const std::string runtime = runtime_.path().string();
  // wlroots' headless backend and pixman, its software renderer, need neither a screen nor a GPU,
  // and no input device is asked for.
  argv.insert(argv.end(),
              {"env", "-i", pathVariable(), "HOME=" + runtime,
               "XDG_RUNTIME_DIR=" + runtime, "WLR_BACKENDS=headless",
               "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "phoc", "-C",
               ini.string()});
  phoc_.emplace(argv, std::vector<std::string>{},
                ChildIo{log_.string(), log_.string(), ""});

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // `waited` names the stage not yet reached, for the message if the time runs out.
  std::string waited = "its socket (wayland-*)", why;
  while (std::chrono::steady_clock::now() < deadline) {
    // A phoc that has ended is reported at once with its status, not after the whole time-out.
    if (!phoc_->running())
      throw std::runtime_error("phoc ended while starting, status " +
                               std::to_string(phoc_->wait(0ms).value_or(-1)) +
                               "; it said:\n" + logTail());
    // phoc chooses the socket's name, so it is looked for until found and then kept for
    // clientEnvironment().
    if (display_.empty())
      display_ = waylandSocket(runtime_.path());
    if (!display_.empty()) {
      waited = "a screenshot of HEADLESS-1";
      // A socket alone does not show that the output is there and drawn. One try may take up to 10
      // s, so the wait can run past its deadline by about that much.
      if (screenshot("HEADLESS-1", &why))
        return;
      waited += " (" + why + ")";
    }
    std::this_thread::sleep_for(50ms);
  }
  throw std::runtime_error("phoc in " + runtime + " did not give " + waited +
                           " within " + secondsOf(timeout) + "; it said:\n" +
                           logTail());
}

PhocSession::~PhocSession() { phoc_->stop(); }

std::vector<std::string> PhocSession::clientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + runtime_.path().string(),
          "WAYLAND_DISPLAY=" + display_};
}

std::optional<Picture> PhocSession::screenshot(const std::string &output,
                                               std::string *why) {
  std::error_code ignored;
  // Otherwise a picture from an earlier call could be taken for this one's.
  fs::remove(shot_, ignored);
  const CommandResult grim =
      runCommand({"grim", "-l", "0", "-o", output, shot_.string()}, folder_,
                 10s, clientEnvironment());
  std::optional<Picture> picture;
  if (grim.status == 0)
    picture = readPng(shot_.string());
  // `why` may be null, and is left alone when there is a picture.
  if (!picture && why)
    *why = grim.status < 0    ? "grim took more than 10 s"
           : grim.status != 0 ? "grim: status " + std::to_string(grim.status) +
                                    ": " + withoutLastNewline(grim.err)
                              : "grim's screenshot cannot be read";
  return picture;
}

std::string PhocSession::logTail(int lines) const {
  return lastLinesOf(log_, lines);
}

// --- KWin --------------------------------------------------------------------

KwinSession::KwinSession(const fs::path &folder, int width, int height,
                         int outputs, std::chrono::milliseconds timeout)
    : folder_(folder) {
  const std::string n = std::to_string(nextSessionNumber());
  log_ = folder / ("kwin-" + n + ".log");
  const fs::path runtime = runtime_.path();
  shot_ = runtime / "shot.ppm";
  const fs::path kwin = copyProgram("/usr/bin/kwin_wayland", runtime);
  shooter_ = copyProgram(ORBELANE_KWIN_SHOT_PATH, runtime);
  // KWin lets a program take screenshots only if a desktop file names it
  // and grants it the interface; its data folder is under HOME.
  const fs::path applications = runtime / ".local/share/applications";
  fs::create_directories(applications);
  // Exec has to name the copy that is run, not the program it was copied from, or the grant would
  // not apply to it.
  std::ofstream(applications / "orbelane-kwin-shot.desktop")
      << "[Desktop Entry]\nType=Application\nName=Orbelane test screenshots\n"
      << "Exec=" << shooter_.string() << "\n"
      << "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n";
  const TestUser &user = testUser();
  // The test made these as its own user. Where KWin runs as another they are handed over one by
  // one, since chown() does not go down into a folder.
  if (!user.own)
    for (const fs::path &made :
         {runtime / ".local", runtime / ".local/share", applications,
          applications / "orbelane-kwin-shot.desktop"})
      if (chown(made.c_str(), user.uid, user.gid) != 0)
        throw std::runtime_error("cannot give " + made.string() + " to " +
                                 user.name);

  const fs::path busFile = runtime / "bus-address";
  std::vector<std::string> argv = asTestUser();
  // For `sh -c` the first word after the script is $0, here the bus file, and the rest are $@,
  // KWin's command line. The shell runs inside the new session, so it can write down the bus's
  // address, and exec then puts KWin in its place.
  argv.insert(argv.end(),
              {"env",
               "-i",
               pathVariable(),
               "HOME=" + runtime.string(),
               "XDG_RUNTIME_DIR=" + runtime.string(),
               "dbus-run-session",
               "--",
               "sh",
               "-c",
               "echo \"$DBUS_SESSION_BUS_ADDRESS\" > \"$0\" && exec \"$@\"",
               busFile.string(),
               kwin.string(),
               "--virtual",
               "--no-lockscreen",
               "--no-global-shortcuts",
               "--no-kactivities",
               "--socket",
               "wayland-orbelane",
               "--width",
               std::to_string(width),
               "--height",
               std::to_string(height),
               "--output-count",
               std::to_string(outputs)});
  session_.emplace(argv, std::vector<std::string>{},
                   ChildIo{log_.string(), log_.string(), ""});

  // A constructor that throws has no destructor run: what the session
  // started is ended here then.
  try {
    awaitOutputs(busFile, outputs, timeout);
  } catch (...) {
    endWithDescendants(*session_);
    throw;
  }
}

void KwinSession::awaitOutputs(const fs::path &busFile, int outputs,
                               std::chrono::milliseconds timeout) {
  const fs::path runtime = runtime_.path();
  // Its bus, its socket, then a screenshot of each output.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string waited = "its bus's address in " + busFile.string(), why;
  // How many outputs have given a screenshot, which is also the number in the next one's name.
  int shown = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!session_->running())
      throw std::runtime_error(
          "KWin's session ended while starting, status " +
          std::to_string(session_->wait(0ms).value_or(-1)) + "; it said:\n" +
          logTail());
    std::error_code error;
    // Each turn works at the first stage not yet reached. While the file is missing or blank the
    // read leaves `bus_` empty, and the next turn tries again.
    if (bus_.empty()) {
      std::istringstream(slurp(busFile.string())) >> bus_;
    } else if (!fs::is_socket(runtime / "wayland-orbelane", error)) {
      waited = "its socket wayland-orbelane";
    } else {
      const std::string output = "Virtual-" + std::to_string(shown);
      waited = "a screenshot of " + output;
      if (screenshot(output, &why)) {
        // With 2 outputs, Virtual-0 and then Virtual-1 are asked; the second makes `shown` 2 and
        // ends the wait. One that has answered is not asked again.
        if (++shown == outputs)
          return;
        // On to the next output without the pause below.
        continue;
      }
      waited += " (" + why + ")";
    }
    std::this_thread::sleep_for(100ms);
  }
  throw std::runtime_error("KWin in " + runtime.string() + " did not give " +
                           waited + " within " + secondsOf(timeout) +
                           "; it said:\n" + logTail());
}

// The process started here is a wrapper with the bus and KWin below it, so the whole tree is
// ended.
KwinSession::~KwinSession() { endWithDescendants(*session_); }

std::vector<std::string> KwinSession::clientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + runtime_.path().string(),
          "WAYLAND_DISPLAY=wayland-orbelane"};
}

std::vector<std::string>
KwinSession::clientCommand(const std::vector<std::string> &command,
                           const std::vector<std::string> &env) const {
  std::vector<std::string> argv = asTestUser();
  argv.insert(argv.end(),
              {"env", "-i", pathVariable(), "HOME=" + runtime_.path().string(),
               "XDG_RUNTIME_DIR=" + runtime_.path().string(),
               "WAYLAND_DISPLAY=wayland-orbelane",
               "DBUS_SESSION_BUS_ADDRESS=" + bus_});
  // After the fixed variables, so that an entry of the same name replaces the one above, and
  // before the command, as the env program takes its first word without '=' for the program to
  // run.
  argv.insert(argv.end(), env.begin(), env.end());
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

CommandResult KwinSession::asClient(const std::vector<std::string> &command) {
  return runCommand(clientCommand(command), folder_, 10s);
}

std::optional<Picture> KwinSession::screenshot(const std::string &output,
                                               std::string *why) {
  std::error_code ignored;
  fs::remove(shot_, ignored);
  // Run as a client on the session's own bus, and from the copy the desktop file names.
  const CommandResult shot =
      asClient({shooter_.string(), output, shot_.string()});
  std::optional<Picture> picture;
  if (shot.status == 0)
    picture = readPpm(shot_);
  if (!picture && why)
    *why = shot.status < 0    ? "kwin_shot took more than 10 s"
           : shot.status != 0 ? "status " + std::to_string(shot.status) + ": " +
                                    withoutLastNewline(shot.err)
                              : "kwin_shot's screenshot cannot be read";
  return picture;
}

std::string KwinSession::logTail(int lines) const {
  return lastLinesOf(log_, lines);
}
