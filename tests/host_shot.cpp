// host_shot, for tools/screenshots.sh: a screenshot of one headless desktop
// with Orbelane as its background, started as the tests start it
// (tests/gnome_session.h, tests/sway_session.h, tests/compositor_sessions.h):
//   host_shot gnome FOLDER OUT.ppm SAVER SECONDS
//       GNOME Shell, `SAVER --desktop` below an xterm and the top bar;
//   host_shot sway FOLDER OUT.ppm WALLPAPER SECONDS
//       sway, the wallpaper below a floating foot terminal;
//   host_shot kwin FOLDER OUT.ppm WALLPAPER SECONDS
//       kwin_wayland --virtual, the wallpaper below a zenity window;
//   host_shot plasma FOLDER OUT.ppm PLUGIN SECONDS
//       a Plasma desktop (tests/plasma_session.h) with the Orbelane
//       wallpaper chosen and a file's icon in ~/Desktop; PLUGIN is the
//       build's QML module, whose build tree the session installs from.
//       Where the plugin is not built, this host says so.
// The picture grows for SECONDS before the screenshot, which is written to
// OUT.ppm; FOLDER (existing) takes the sessions' logs. One line on standard
// error and status 1 if the desktop, the picture or the window did not come.
#include <X11/Xlib.h>
#include <stdlib.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/compositor_sessions.h"
#include "tests/gnome_session.h"
#include "tests/sway_session.h"
#include "tests/x_session.h"
#ifdef ORBELANE_HOST_SHOT_PLASMA
#include "tests/plasma_session.h"
#endif

namespace fs = std::filesystem;

namespace {

constexpr int width = 1024, height = 768;
const std::string size = "1024x768";
// The picture's ticks: more than it draws in the seconds it is given.
const std::string ticks = "3000";
const char *const title = "orbelane";
// The help's lines up to its first three options.
const std::string firstOptions = "awk '/^  --/ && ++n > 3 { exit } { print }'";

struct Request {
  fs::path folder, output, program;
  std::chrono::milliseconds grow;
};

// Throws, with the last lines `program` said in `err`, if it has ended.
void stillRunning(Child &child, const std::string &program,
                  const fs::path &err) {
  if (!child.running())
    throw std::runtime_error(
        program + " ended before the screenshot, status " +
        std::to_string(child.wait(0ms).value_or(-1)) +
        "; it said: " + withoutLastNewline(lastLinesOf(err, 3)));
}

void save(const std::optional<Picture> &shot, const std::string &why,
          const fs::path &output) {
  if (!shot)
    throw std::runtime_error("no screenshot: " + why);
  shot->savePpm(output.string());
  if (!fs::is_regular_file(output) || fs::file_size(output) == 0)
    throw std::runtime_error("cannot write " + output.string());
}

// What the terminal shows: the program's own help, then it waits.
std::vector<std::string> terminalCommand(const fs::path &program) {
  return {"sh", "-c",
          "printf '$ %s --help\\n' \"${0##*/}\"; \"$0\" --help | " +
              firstOptions +
              "; "
              "exec sleep 600",
          program.string()};
}

void gnome(const Request &r) {
  const std::string missing = GnomeSession::missing();
  if (!missing.empty())
    throw std::runtime_error(missing);
  GnomeSession session(r.folder, width, height);
  const fs::path saverErr = r.folder / "saver.err";
  const fs::path program = session.program(r.program);
  Child saver = session.start({program.string(), "--desktop", "--ticks", ticks},
                              ChildIo{"/dev/null", saverErr.string(), ""});
  std::vector<std::string> xterm{
      "xterm", "-title",    title, "-geometry", "78x18+170+180",
      "-fa",   "Monospace", "-fs", "10",        "-e"};
  for (const std::string &word : terminalCommand(program))
    xterm.push_back(word);
  const fs::path xtermErr = r.folder / "xterm.err";
  Child terminal = session.start(xterm, ChildIo{"", xtermErr.string(), ""});
  for (const std::string &variable : session.clientEnvironment())
    if (variable.starts_with("XAUTHORITY="))
      setenv("XAUTHORITY", variable.substr(11).c_str(), 1);
  Display *display = XOpenDisplay(session.xDisplay().c_str());
  if (!display)
    throw std::runtime_error("cannot open Xwayland's " + session.xDisplay());
  const bool shown = waitForWindow(display, title, 20s).has_value();
  XCloseDisplay(display);
  if (!shown)
    throw std::runtime_error("no xterm window titled " + std::string(title) +
                             " within 20 s: " + slurp(xtermErr.string()));
  std::this_thread::sleep_for(r.grow);
  stillRunning(saver, "orbelane-saver --desktop", saverErr);
  std::string why;
  save(session.screenshot("", &why), why, r.output);
}

// A foot terminal with the tests' colours and this app id.
Child footOn(const Compositor &desktop, const Request &r) {
  const fs::path ini = r.folder / "foot.ini";
  std::ofstream(ini) << "[main]\nfont=monospace:size=10\n"
                        "[colors]\nbackground=203040\nforeground=e0e0e0\n";
  std::vector<std::string> argv{"foot", "-c", ini.string(), "-a",
                                title,  "-T", title};
  for (const std::string &word : terminalCommand(r.program))
    argv.push_back(word);
  return Child(argv, desktop.clientEnvironment(),
               ChildIo{"/dev/null", (r.folder / "foot.err").string(), ""});
}

Child wallpaperOn(const Compositor &desktop, const Request &r) {
  return Child({r.program.string(), "--ticks", ticks},
               desktop.clientEnvironment(),
               ChildIo{"/dev/null", (r.folder / "wallpaper.err").string(), ""});
}

void sway(const Request &r) {
  const std::string missing = missingProgram({"sway", "grim", "foot"});
  if (!missing.empty())
    throw std::runtime_error(missing + " is not installed");
  SwaySession session(
      r.folder, size,
      {"for_window [app_id=\"" + std::string(title) +
       "\"] floating enable, resize set 660 330, move position 182 219"});
  Child wallpaper = wallpaperOn(session, r);
  Child terminal = footOn(session, r);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (session.message({"-t", "get_tree"})
             .out.find("\"app_id\": \"" + std::string(title) + "\"") ==
         std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline)
      throw std::runtime_error("the terminal (app_id " + std::string(title) +
                               ") was not in sway's tree within 20 s: " +
                               slurp((r.folder / "foot.err").string()));
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(r.grow);
  stillRunning(wallpaper, "orbelane-wallpaper", r.folder / "wallpaper.err");
  std::string why;
  save(session.screenshot("", &why), why, r.output);
}

// foot dies of SIGFPE on KWin's virtual output (measured here, foot 1.13):
// the window over the picture there is zenity's, showing the same help.
void kwin(const Request &r) {
  const std::string missing =
      missingProgram({"kwin_wayland", "dbus-run-session", "zenity"});
  if (!missing.empty())
    throw std::runtime_error(missing + " is not installed");
  KwinSession session(r.folder, width, height);
  Child wallpaper = wallpaperOn(session, r);
  const fs::path help = r.folder / "help.txt";
  const CommandResult helped =
      runCommand({"sh", "-c", "\"$0\" --help | " + firstOptions + " > \"$1\"",
                  r.program.string(), help.string()},
                 r.folder, 10s);
  if (helped.status != 0)
    throw std::runtime_error(r.program.string() + " --help failed");
  std::vector<std::string> env = session.clientEnvironment();
  env.push_back("GDK_BACKEND=wayland");
  const fs::path err = r.folder / "zenity.err";
  Child window({"zenity", "--text-info", "--title", title, "--filename",
                help.string(), "--font", "Monospace 9", "--width", "640",
                "--height", "370"},
               env, ChildIo{"/dev/null", err.string(), ""});
  std::this_thread::sleep_for(r.grow);
  stillRunning(wallpaper, "orbelane-wallpaper", r.folder / "wallpaper.err");
  stillRunning(window, "zenity", err);
  std::string why;
  save(session.screenshot("Virtual-0", &why), why, r.output);
}

// One screen, no panels, the wallpaper chosen by a desktop script as
// tests/plasma_test.cpp chooses it, growing for the ticks of the others.
void plasma(const Request &r) {
#ifdef ORBELANE_HOST_SHOT_PLASMA
  const std::string missing = PlasmaSession::missingPart();
  if (!missing.empty())
    throw std::runtime_error(missing + " is not installed");
  if (!fs::exists(r.program))
    throw std::runtime_error("no Plasma wallpaper plugin " +
                             r.program.string());
  PlasmaSession session(r.folder, width, height, 1);
  { std::ofstream(session.desktopFolder() / "orbelane.txt") << "Orbelane\n"; }
  std::string why;
  if (!session.evaluate(
          "desktops().forEach(function (d) {"
          "  d.wallpaperPlugin = 'org.orbelane.wallpaper';"
          "  d.currentConfigGroup = ['Wallpaper', 'org.orbelane.wallpaper',"
          "                          'General'];"
          "  d.writeConfig('Ticks', " +
              ticks + ");});",
          &why))
    throw std::runtime_error("the wallpaper could not be chosen: " + why);
  std::this_thread::sleep_for(r.grow);
  if (!session.evaluate("print('up')", &why))
    throw std::runtime_error(
        "plasmashell did not answer before the screenshot: " + why +
        "; it said: " + withoutLastNewline(session.shellLogTail(3)));
  const std::optional<Picture> shot =
      session.kwin().screenshot("Virtual-0", &why);
  // Plasma's own wallpaper is no white field: a shot mostly white, with
  // lines on it, is the Orbelane picture.
  if (shot) {
    const double whiteShare = shot->fraction(white);
    if (whiteShare < 0.5 || whiteShare > 0.999)
      throw std::runtime_error(
          "the screen is not the Orbelane picture grown (" +
          std::to_string(int(whiteShare * 100)) +
          "% of it white); plasmashell said: " +
          withoutLastNewline(session.shellLogTail(3)));
  }
  save(shot, why, r.output);
#else
  throw std::runtime_error(
      "this build has no Plasma wallpaper plugin (it needs Qt 5 Quick's "
      "development files), so no Plasma desktop to show it on: " +
      r.program.string());
#endif
}

} // namespace

int main(int argc, char **argv) {
  const std::string host = argc > 1 ? argv[1] : "";
  if (argc != 6 || (host != "gnome" && host != "sway" && host != "kwin" &&
                    host != "plasma")) {
    std::fprintf(stderr, "usage: host_shot gnome|sway|kwin|plasma FOLDER "
                         "OUT.ppm PROGRAM SECONDS\n");
    return 2;
  }
  try {
    const Request r{fs::absolute(argv[2]), fs::absolute(argv[3]),
                    fs::absolute(argv[4]),
                    std::chrono::milliseconds(std::stol(argv[5]) * 1000)};
    if (host == "gnome")
      gnome(r);
    else if (host == "sway")
      sway(r);
    else if (host == "kwin")
      kwin(r);
    else
      plasma(r);
  } catch (const std::exception &failure) {
    std::string why = failure.what();
    for (char &c : why)
      if (c == '\n')
        c = ' ';
    std::fprintf(stderr, "host_shot %s: %s\n", host.c_str(), why.c_str());
    return 1;
  }
  return 0;
}
