/*
 * Runs private X servers for tests and acts on them through Xlib as a client would. Both server
 * kinds, Xvfb in the class and Xorg with two dummy monitors, start through one helper that learns
 * the display number over a pipe. The free functions take an open connection: some look windows up
 * and read pixels back, others inject input or send requests to a window manager. The requests
 * have an effect only while a window manager runs, so one is started first. Functions that may
 * meet a vanished window swap Xlib's process-wide error handler for their duration.
 */
#include "tests/x_session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <thread>

// The server picks a free number and reports it as a line on the pipe, so "99" and a newline
// become ":99". The read also serves as the wait for startup. The process is left in `server`,
// which the caller must keep for as long as the display is used.
std::string startXServer(std::vector<std::string> argv,
                         std::optional<Child> &server) {
  int fds[2];
  if (pipe(fds) != 0)
    return {};
  // The server writes the display number it took to this descriptor.
  argv.insert(argv.end(), {"-displayfd", std::to_string(fds[1])});
  server.emplace(argv);
  // The server holds its own copy of the write end. With this one closed, a server that exits
  // without writing brings the read below to end of file; left open, the loop would block for
  // ever.
  close(fds[1]);
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n')
    number += c;
  close(fds[0]);
  return number.empty() ? std::string() : ":" + number;
}

// The second monitor starts where the first ends, at x = 1920, so together they span 1920 + 1280 =
// 3200 by 1080, which is the Virtual size in the Xorg config below. Change them together.
// "1280x1024o" is only a name, defined by --newmode.
const DummyMonitor dummyMonitors[2] = {
    {"DUMMY0", "1920x1080", 0, 1920, 1080},
    {"DUMMY1", "1280x1024o", 1920, 1280, 1024}};

namespace {
const char *const dummyDriver = "/usr/lib/xorg/modules/drivers/dummy_drv.so";

// A wait that yields no exit status becomes -1, so callers need only compare with 0.
int xrandr(const std::string &name, std::vector<std::string> args) {
  args.insert(args.begin(), "xrandr");
  return Child(args, {"DISPLAY=" + name}).wait(30s).value_or(-1);
}
} // namespace

std::string twoMonitorXorgMissing() {
  if (geteuid() != 0 || access("/usr/bin/Xorg", X_OK) != 0 ||
      access(dummyDriver, R_OK) != 0)
    return "needs root, Xorg and its dummy driver "
           "(xserver-xorg-core, xserver-xorg-video-dummy)";
  return {};
}

// Each step depends on the one before: config, server, mode, layout, then a check of what the
// server really took. When a step after the start fails, the server stays in `server` although the
// returned name is empty.
std::string startTwoMonitorXorg(const std::filesystem::path &folder,
                                std::optional<Child> &server,
                                std::string &why) {
  const std::filesystem::path conf = folder / "xorg.conf";
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before Xorg reads it.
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
  const std::string log = (folder / "xorg.log").string();
  // Each xrandr call below is a client that connects and leaves. Without -noreset the server would
  // reset when the last one left, and lose the mode and layout just made.
  const std::string name =
      startXServer({"Xorg", "-noreset", "-nolisten", "tcp", "-config",
                    conf.string(), "-logfile", log},
                   server);
  if (name.empty()) {
    why = "Xorg did not start:\n" + slurp(log);
    return {};
  }
  const DummyMonitor &second = dummyMonitors[1];
  std::vector<std::string> layout;
  // Both monitors go into one command line; the second adds "--output DUMMY1 --mode 1280x1024o
  // --pos 1920x0".
  for (const DummyMonitor &m : dummyMonitors)
    layout.insert(layout.end(), {"--output", m.output, "--mode", m.mode,
                                 "--pos", std::to_string(m.x) + "x0"});
  // A mode must exist before it can be added to an output, and be added before the layout can use
  // it; the || chain stops at the first failure. The timings give 108 MHz / (1688 x 1066) = about
  // 60 Hz and 108 MHz / 1688 = about 64 kHz, both inside the ranges of the config's Monitor
  // section.
  if (xrandr(name, {"--newmode", second.mode, "108.00", "1280", "1328", "1440",
                    "1688", "1024", "1025", "1028", "1066", "+hsync",
                    "+vsync"}) != 0 ||
      xrandr(name, {"--addmode", second.output, second.mode}) != 0 ||
      xrandr(name, layout) != 0) {
    why = "xrandr could not lay out the two monitors on " + name;
    return {};
  }
  const std::string listing = (folder / "monitors").string();
  if (Child({"xrandr", "--listmonitors"}, {"DISPLAY=" + name},
            ChildIo{listing, "", ""})
              .wait(30s) != std::optional<int>(0) ||
      slurp(listing).find("Monitors: 2\n") == std::string::npos) {
    why = "the server did not take the two monitors:\n" + slurp(listing);
    return {};
  }
  return name;
}

// Each screen gets its own "-screen" argument, such as "-screen 0 1024x768x24". If a step throws,
// the destructor does not run; only the members already built are destroyed.
XServer::XServer(int width, int height, int screens)
    : width_(width), height_(height) {
  const std::string screen =
      std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::vector<std::string> argv{"Xvfb"};
  for (int i = 0; i < screens; ++i)
    argv.insert(argv.end(), {"-screen", std::to_string(i), screen});
  argv.insert(argv.end(), {"-nolisten", "tcp", "-br", "-noreset"});
  name_ = startXServer(argv, server_);
  if (name_.empty())
    throw std::runtime_error("Xvfb did not start");
  display_ = XOpenDisplay(name_.c_str());
  if (!display_)
    throw std::runtime_error("cannot connect to " + name_);
}

XServer::~XServer() {
  // A test that failed while the server was stopped would wait here for
  // ever.
  if (server_)
    thaw();
  // Null after kill(), so the connection is not closed twice. The server_ member is destroyed
  // after this body, so the connection goes first.
  if (display_)
    XCloseDisplay(display_);
}

// Polls the root window for the property that a window manager sets once it is in charge, up to
// 1000 times 10 ms apart, so about 10 s before it throws. The caller owns the returned process.
Child XServer::startWindowManager() {
  Child wm({"openbox", "--sm-disable"}, {displayVariable()});
  const Atom check = XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False);
  for (int i = 0; i < 1000; ++i) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    XGetWindowProperty(display_, DefaultRootWindow(display_), check, 0, 1,
                       False, XA_WINDOW, &type, &format, &count, &after, &data);
    // A property of another type comes back with a count of 0, so data alone would not prove that
    // a window id is there.
    const bool ready = data && count == 1;
    if (data)
      XFree(data);
    if (ready)
      return wm;
    std::this_thread::sleep_for(10ms);
  }
  throw std::runtime_error("openbox did not take the screen");
}

// The connection is closed while the server still lives: Xlib's default answer to a lost
// connection is to end the process. Closing may wait for the server, so thaw a frozen one first.
void XServer::kill() {
  if (display_)
    XCloseDisplay(display_);
  display_ = nullptr;
  server_->signal(SIGKILL);
  server_->wait(5s);
}

void XServer::freeze() { server_->signal(SIGSTOP); }
void XServer::thaw() { server_->signal(SIGCONT); }

namespace {
// Walks the tree depth first and returns the first window whose whole title matches. A match that
// is not viewable does not end the search; its children are still tried.
std::optional<Window> search(Display *display, Window window,
                             const std::string &title) {
  char *name = nullptr;
  if (XFetchName(display, window, &name) && name) {
    const bool match = title == name;
    XFree(name);
    XWindowAttributes attributes;
    if (match && XGetWindowAttributes(display, window, &attributes) &&
        attributes.map_state == IsViewable)
      return window;
  }
  Window root, parent, *children = nullptr;
  unsigned int count = 0;
  // Fails when the window has gone since its parent listed it; that branch then counts as holding
  // no match.
  if (!XQueryTree(display, window, &root, &parent, &children, &count))
    return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < count && !found; ++i)
    found = search(display, children[i], title);
  if (children)
    XFree(children);
  return found;
}

// Xlib's default handler would print the error and exit the test. With this one the failed call
// just returns its failure value.
int ignoreErrors(Display *, XErrorEvent *) { return 0; }
} // namespace

// With a window manager running, mapping is redirected to it, so the window need not be viewable
// yet on return.
Window makeWindow(Display *display, int width, int height, int x, int y) {
  const Window w = XCreateSimpleWindow(
      display, DefaultRootWindow(display), x, y, unsigned(width),
      unsigned(height), 0, 0, BlackPixel(display, DefaultScreen(display)));
  XMapWindow(display, w);
  XSync(display, False);
  return w;
}

std::optional<Window> findWindow(Display *display, const std::string &title) {
  // Windows can vanish while the tree is walked.
  auto previous = XSetErrorHandler(ignoreErrors);
  auto found = search(display, DefaultRootWindow(display), title);
  // Errors still on their way must arrive before the previous handler is back in place.
  XSync(display, False);
  XSetErrorHandler(previous);
  return found;
}

// The deadline is checked before each search, so a timeout of zero returns empty without looking.
std::optional<Window> waitForWindow(Display *display, const std::string &title,
                                    std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (auto w = findWindow(display, title))
      return w;
    std::this_thread::sleep_for(5ms);
  }
  return std::nullopt;
}

Rect rootGeometry(Display *display, Window window) {
  XWindowAttributes a{};
  XGetWindowAttributes(display, window, &a);
  int x = 0, y = 0;
  Window child;
  // The attributes give a position relative to the parent, which may be a window manager's frame.
  // Translating the window's own 0, 0 avoids that: at 1, 20 inside a frame at 100, 50 it yields
  // 101, 70.
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x,
                        &y, &child);
  return {x, y, a.width, a.height};
}

// Pixels are stored row by row from the top left, without padding. The result is empty if the
// window is not viewable or the server refuses the image, as it does for a window partly off the
// screen.
std::optional<Picture> capture(Display *display, Window window) {
  auto previous = XSetErrorHandler(ignoreErrors);
  XWindowAttributes a{};
  std::optional<Picture> picture;
  if (XGetWindowAttributes(display, window, &a) && a.map_state == IsViewable) {
    XImage *image =
        XGetImage(display, window, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (image) {
      picture.emplace();
      picture->width = a.width;
      picture->height = a.height;
      picture->pixels.reserve(std::size_t(a.width) * a.height);
      // In this common layout a pixel can be read straight from memory, which spares a call to
      // XGetPixel for each one.
      const bool direct =
          image->bits_per_pixel == 32 && image->byte_order == LSBFirst &&
          image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
          image->blue_mask == 0xFF;
      for (int y = 0; y < a.height; ++y) {
        // Rows are found by bytes_per_line, since the server may pad them beyond the width.
        const auto *row = reinterpret_cast<const std::uint32_t *>(
            image->data + std::size_t(y) * image->bytes_per_line);
        // The mask drops the unused top byte, so 0xFF102030 and 0x00102030 both become 0x102030.
        for (int x = 0; x < a.width; ++x)
          picture->pixels.push_back((direct ? row[x] : XGetPixel(image, x, y)) &
                                    0xFFFFFF);
      }
      XDestroyImage(image);
    }
  }
  XSync(display, False);
  XSetErrorHandler(previous);
  return picture;
}

std::string windowClass(Display *display, Window window) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint))
    return {};
  const std::string both = std::string(hint.res_name) + "/" + hint.res_class;
  // Xlib allocates the two strings separately, and the caller must free each.
  XFree(hint.res_name);
  XFree(hint.res_class);
  return both;
}

// Screen -1 means the one the pointer is on. The sync makes sure the server has handled the motion
// on return.
void movePointer(Display *display, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
}

bool pointerVisible(Display *display) {
  XFixesCursorImage *image = XFixesGetCursorImage(display);
  // Without an image the pointer counts as visible, so a failed query cannot pass for a hidden
  // pointer.
  if (!image)
    return true;
  bool visible = false;
  for (int i = 0; i < image->width * image->height && !visible; ++i)
    visible = (image->pixels[i] >> 24) != 0; // alpha of ARGB
  XFree(image);
  return visible;
}

// A keysym is turned into a physical key, and XK_a and XK_A share one, so the caller must ask for
// Shift to get the capital. Shift encloses the key's press and release. The events are only
// flushed, so their effect may come after the return.
void pressKey(Display *display, unsigned long keysym, bool shifted) {
  const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  const KeyCode code = XKeysymToKeycode(display, keysym);
  if (shifted)
    XTestFakeKeyEvent(display, shift, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shifted)
    XTestFakeKeyEvent(display, shift, False, CurrentTime);
  XFlush(display);
}

// The motion goes first on the same connection, so the press lands at x, y. Nothing waits for the
// result.
void click(Display *display, unsigned int button, int x, int y) {
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XTestFakeButtonEvent(display, button, True, CurrentTime);
  XTestFakeButtonEvent(display, button, False, CurrentTime);
  XFlush(display);
}

// The message names the window but goes to the root with the substructure masks, because that is
// where a window manager listens. data.l[2] stays 0 from the initialiser, meaning no second state
// to change.
void setFullScreen(Display *display, Window window, bool on) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = on ? 1 : 0; // add or remove
  event.xclient.data.l[1] =
      long(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
  event.xclient.data.l[3] = 1; // from an application
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

std::vector<std::string> programEnvironment(const XServer &server,
                                            bool softpipe) {
  // Mesa's software rasteriser, whatever the machine has.
  std::vector<std::string> env{server.displayVariable(),
                               "LIBGL_ALWAYS_SOFTWARE=1"};
  if (softpipe)
    env.push_back("GALLIUM_DRIVER=softpipe");
  return env;
}

// Only asks: whether and when the window closes is up to the window manager and the program, so
// callers must wait for it. data.l[0], the timestamp, stays 0, which is CurrentTime.
void closeThroughWindowManager(Display *display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[1] = 2; // from a pager, as a close button would
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}
