/*
 * Runs a sway process in a throwaway runtime folder and drives it with command-line tools talking
 * to its sockets. The constructor makes the folder, writes the configuration into it, starts sway
 * as the user testUser() settles on, then polls until both sockets are there and a swaymsg
 * succeeds. The socket names it found, kept in display_ and ipc_, form the environment that
 * message(), addOutput() and screenshot() hand to their tools through runCommand(). Teardown leans
 * on the order of the members: sway goes first, its folder after.
 */
#include "tests/sway_session.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;

namespace {
// Names of files unique within the process, for runs side by side.
int nextNumber() {
  // Atomic, so two threads cannot draw the same number; the first drawn is 1.
  static std::atomic<int> number{0};
  return ++number;
}

constexpr const char *testUserName = "orbelane-wayland";
} // namespace

CommandResult runCommand(const std::vector<std::string> &argv,
                         const fs::path &folder,
                         std::chrono::milliseconds timeout,
                         const std::vector<std::string> &env) {
  const std::string n = std::to_string(nextNumber());
  const fs::path out = folder / ("command-" + n + ".out");
  const fs::path err = folder / ("command-" + n + ".err");
  CommandResult result;
  {
    // The inner block ends the child before its files are read, so what a command cut off at its
    // timeout had printed still reaches the result.
    Child child(argv, env, ChildIo{out.string(), err.string(), ""});
    result.status = child.wait(timeout).value_or(-1);
  } // ended here if it had not ended by itself
  result.out = slurp(out.string());
  result.err = slurp(err.string());
  std::error_code ignored;
  fs::remove(out, ignored);
  fs::remove(err, ignored);
  return result;
}

std::string missingProgram(const std::vector<std::string> &programs) {
  const char *path = std::getenv("PATH");
  for (const std::string &program : programs) {
    bool found = false;
    // PATH is split afresh for each program. An empty entry, as in "/bin::/usr/bin", is skipped,
    // not taken as the current folder; with PATH unset there are no entries, and the first program
    // asked for is the one returned.
    std::istringstream folders(path ? path : "");
    for (std::string folder; !found && std::getline(folders, folder, ':');)
      found = !folder.empty() &&
              access((folder + "/" + program).c_str(), X_OK) == 0;
    if (!found)
      return program;
  }
  return {};
}

const TestUser &testUser() {
  // The lambda runs on the first call and its user is kept for later ones. If it throws, the
  // static stays unset and the next call starts over.
  static const TestUser user = [] {
    if (geteuid() != 0) {
      const passwd *own = getpwuid(geteuid());
      return TestUser{geteuid(), getegid(), own ? own->pw_name : "", true};
    }
    // Tests side by side may each try to make it: useradd then waits for
    // the other's lock, or finds the user made.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::string said;
    for (;;) {
      // Looked up before the deadline is checked, so a user made in the last round is still found.
      // Only this lookup ends the loop with a user, whoever made it; useradd's status merely
      // decides whether to pause.
      if (const passwd *p = getpwnam(testUserName))
        return TestUser{p->pw_uid, p->pw_gid, testUserName, false};
      if (std::chrono::steady_clock::now() > deadline)
        throw std::runtime_error(std::string("could not make the user ") +
                                 testUserName +
                                 " for the compositor within 30 s: " + said);
      const CommandResult made =
          runCommand({"useradd", "--system", "--no-create-home", "--shell",
                      "/usr/sbin/nologin", testUserName},
                     fs::temp_directory_path(), 20s);
      said = made.err;
      if (made.status != 0)
        std::this_thread::sleep_for(200ms);
    }
  }();
  return user;
}

std::vector<std::string> asTestUser() {
  const TestUser &user = testUser();
  if (user.own)
    return {};
  // Changing user clears the parent-death signal that Child sets: set it
  // again, so that sway goes with a test that dies.
  return {"setpriv", "--reuid=" + std::to_string(user.uid),
          "--regid=" + std::to_string(user.gid), "--clear-groups",
          "--pdeathsig=KILL"};
}

void makeRuntimeFolder(const fs::path &path) {
  // A folder already there, such as the one mkdtemp makes, is accepted and still gets its mode and
  // owner.
  fs::create_directories(path);
  fs::permissions(path, fs::perms::owner_all);
  const TestUser &user = testUser();
  if (!user.own && chown(path.c_str(), user.uid, user.gid) != 0)
    throw std::runtime_error("cannot give " + path.string() + " to " +
                             user.name);
}

SwaySession::SwaySession(const fs::path &folder, const std::string &size,
                         const std::vector<std::string> &config,
                         std::chrono::milliseconds timeout)
    : folder_(folder) {
  const std::string n = std::to_string(nextNumber());
  // Short: the path of sway's socket in it must fit a sockaddr_un.
  std::string name = (fs::temp_directory_path() / "orbelane-sway-XXXXXX");
  if (!mkdtemp(name.data()))
    throw std::runtime_error("cannot make a runtime folder " + name);
  runtime_ = name;
  // Set as soon as the folder exists: if the constructor throws further on, ~SwaySession does not
  // run but the members' destructors do, and the folder still goes.
  removed_.path = runtime_;
  log_ = folder / ("sway-" + n + ".log");
  shot_ = folder / ("shot-" + n + ".png");
  makeRuntimeFolder(runtime_);
  // In the runtime folder, which sway's user can read.
  const fs::path file = runtime_ / "sway.conf";
  {
    // The block closes the file, and so flushes it, before sway is started. The caller's lines
    // come after the fixed ones.
    std::ofstream conf(file);
    conf << "xwayland disable\n"
         << "output HEADLESS-1 resolution " << size << "\n"
         << "default_border none\n"
         << "default_floating_border none\n";
    for (const std::string &line : config)
      conf << line << "\n";
  }
  // Mode 0644 whatever the umask: when the test is root, the file is root's and sway's user reads
  // it as one of the others.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write |
                            fs::perms::group_read | fs::perms::others_read);

  // setpriv and env each replace themselves with the command they are given, so the process
  // started here becomes sway itself, and signals to its PID reach sway. env -i drops the test's
  // environment: whatever sway needs must be listed here.
  std::vector<std::string> argv = asTestUser();
  const char *path = std::getenv("PATH");
  argv.insert(argv.end(),
              {"env", "-i", std::string("PATH=") + (path ? path : "/usr/bin"),
               "HOME=" + runtime_.string(),
               "XDG_RUNTIME_DIR=" + runtime_.string(), "WLR_BACKENDS=headless",
               "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "sway", "-c",
               file.string()});
  sway_.emplace(argv, std::vector<std::string>{},
                ChildIo{log_.string(), log_.string(), ""});

  // Its sockets, then an answer on the IPC one.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string waited = "its sockets (wayland-* and sway-ipc.*)";
  while (std::chrono::steady_clock::now() < deadline) {
    // Checked first in each round, so a sway that dies, over a bad configuration line say, is
    // reported at once and not after the whole timeout.
    if (!sway_->running())
      throw std::runtime_error("sway ended while starting, status " +
                               std::to_string(sway_->wait(0ms).value_or(-1)) +
                               "; it said:\n" + logTail());
    std::error_code error;
    for (const fs::directory_entry &entry :
         fs::directory_iterator(runtime_, error)) {
      const std::string name = entry.path().filename();
      if (!entry.is_socket(error))
        continue;
      // Clients look for WAYLAND_DISPLAY inside XDG_RUNTIME_DIR, so the bare name is enough here,
      // while swaymsg takes the full path of its socket. The first match is kept across rounds.
      if (name.starts_with("wayland-") && display_.empty())
        display_ = name;
      if (name.starts_with("sway-ipc.") && ipc_.empty())
        ipc_ = entry.path();
    }
    if (!display_.empty() && !ipc_.empty()) {
      // From here a timeout blames the missing answer, not the sockets. A socket can exist before
      // sway serves it, so a failed swaymsg just means another round.
      waited = "an answer to swaymsg -t get_outputs";
      if (message({"-t", "get_outputs"}).status == 0)
        return;
    }
    std::this_thread::sleep_for(50ms);
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(timeout).count();
  throw std::runtime_error("sway in " + runtime_.string() + " gave no " +
                           waited + " within " + std::to_string(seconds) +
                           " s; it said:\n" + logTail());
}

// Runs only for a session whose constructor finished, so sway_ holds a child. The folder is
// removed later, by removed_, which is declared before sway_ and so destroyed after it.
SwaySession::~SwaySession() { sway_->stop(); }

SwaySession::Removed::~Removed() {
  std::error_code ignored; // nothing to be done about it in a destructor
  // The path is still empty when mkdtemp failed, and then there is nothing to remove.
  if (!path.empty())
    fs::remove_all(path, ignored);
}

std::vector<std::string> SwaySession::clientEnvironment() const {
  return {"XDG_RUNTIME_DIR=" + runtime_.string(), "WAYLAND_DISPLAY=" + display_,
          "SWAYSOCK=" + ipc_};
}

CommandResult SwaySession::message(const std::vector<std::string> &args) {
  std::vector<std::string> argv{"swaymsg", "-s", ipc_};
  argv.insert(argv.end(), args.begin(), args.end());
  return runCommand(argv, folder_, 10s, clientEnvironment());
}

std::string SwaySession::addOutput(const std::string &size) {
  // The name is worked out, not asked for: outputs_ starts at 1 for HEADLESS-1, so the first call
  // uses HEADLESS-2 and then counts 2.
  const std::string name = "HEADLESS-" + std::to_string(outputs_ + 1);
  if (message({"create_output"}).status != 0 ||
      message({"output", name, "resolution", size}).status != 0)
    return {};
  ++outputs_;
  return name;
}

std::optional<Picture> SwaySession::screenshot(const std::string &output,
                                               std::string *why) {
  std::vector<std::string> argv{"grim", "-l", "0"};
  if (!shotScale_.empty())
    argv.insert(argv.end(), {"-s", shotScale_});
  if (!output.empty())
    argv.insert(argv.end(), {"-o", output});
  argv.push_back(shot_.string());
  std::error_code ignored;
  // Without this, an earlier picture could be read as the new one if grim wrote nothing.
  fs::remove(shot_, ignored);
  const CommandResult grim =
      runCommand(argv, folder_, 10s, clientEnvironment());
  std::optional<Picture> picture;
  if (grim.status == 0)
    picture = readPng(shot_.string());
  // A negative status is runCommand's mark for a timeout, so it is tested before grim's own
  // statuses. On success `why` is left as it was.
  if (!picture && why)
    *why = grim.status < 0 ? "grim took more than 10 s"
           : grim.status != 0
               ? "grim: status " + std::to_string(grim.status) + ": " + grim.err
               : "grim's screenshot cannot be read";
  return picture;
}

void SwaySession::kill() {
  sway_->signal(SIGKILL);
  sway_->wait(10s);
}

std::string lastLinesOf(const std::filesystem::path &log, int lines) {
  const std::string text = slurp(log.string());
  std::size_t at = text.size();
  // Past the text's last newline, then back over `lines` lines.
  if (at > 0 && text[at - 1] == '\n')
    --at;
  // Each step finds the newline before the current one. For "a\nb\nc\n" and 2 lines, `at` goes
  // from 5 to 3 to 1, and the text from 2 on, "b\nc\n", is returned. With fewer lines than asked
  // for, rfind gives npos and the whole text comes back.
  for (int i = 0; i < lines && at != std::string::npos && at > 0; ++i)
    at = text.rfind('\n', at - 1);
  return at == std::string::npos ? text : text.substr(at + (at > 0));
}

std::string SwaySession::logTail(int lines) const {
  return lastLinesOf(log_, lines);
}
