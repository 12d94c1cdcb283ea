// What the tests put below the wallpaper to see whether the pointer reaches
// it: a layer surface covering the first output on the background layer,
// in one plain colour, that prints "shown" once it is on screen and
// "button" for each pointer button it is told of. It brings a virtual
// pointer of its own (headless sway has no pointer otherwise); on SIGUSR1
// that pointer moves to the output's middle and clicks, and once the
// compositor has handled the click the probe prints "clicked". Ends on
// SIGTERM.
// Usage: layer_probe
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "virtual-pointer-client-protocol.h"
#include "wallpaper/layer_shell.h"

namespace {

// Set by the signal handler and read by main's loop; volatile sig_atomic_t is the type a handler
// may write while the loop reads it. stopAsked is also set by onConfigure and onClosed, so that
// the loop ends in one place.
volatile sig_atomic_t clickAsked = 0;
volatile sig_atomic_t stopAsked = 0;

// Handed to the listeners as their data pointer. A null member means not bound or not made yet,
// and a width of 0 means no configure has come, which holds a click back.
struct Probe {
  wl_compositor *compositor = nullptr;
  wl_shm *shm = nullptr;
  wl_seat *seat = nullptr;
  zwlr_layer_shell_v1 *layerShell = nullptr;
  zwlr_virtual_pointer_manager_v1 *pointers = nullptr;
  wl_surface *surface = nullptr;
  wl_buffer *buffer = nullptr;
  wl_pointer *pointer = nullptr;
  std::uint32_t width = 0, height = 0;
};

// Flushed line by line, because stdout into a pipe or file is block buffered and whoever waits for
// the line would not see it until exit.
void say(const char *line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// Called for each global while main's first roundtrip runs. Of several seats the first is kept.
// The version bound limits the events that can come: at wl_seat 5 the pointer sends frames and
// axis source, stop and discrete, but not value120, which came with version 8.
void onGlobal(void *data, wl_registry *registry, std::uint32_t name,
              const char *interface, std::uint32_t) {
  Probe &p = *static_cast<Probe *>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0)
    p.compositor = static_cast<wl_compositor *>(
        wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  else if (std::strcmp(interface, wl_shm_interface.name) == 0)
    p.shm = static_cast<wl_shm *>(
        wl_registry_bind(registry, name, &wl_shm_interface, 1));
  else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !p.seat)
    p.seat = static_cast<wl_seat *>(
        wl_registry_bind(registry, name, &wl_seat_interface, 5));
  else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
    p.layerShell = static_cast<zwlr_layer_shell_v1 *>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
  else if (std::strcmp(interface,
                       zwlr_virtual_pointer_manager_v1_interface.name) == 0)
    p.pointers =
        static_cast<zwlr_virtual_pointer_manager_v1 *>(wl_registry_bind(
            registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}
void onGlobalRemove(void *, wl_registry *, std::uint32_t) {}
const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

void onEnter(void *, wl_pointer *, std::uint32_t, wl_surface *, wl_fixed_t,
             wl_fixed_t) {}
void onLeave(void *, wl_pointer *, std::uint32_t, wl_surface *) {}
void onMotion(void *, wl_pointer *, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
// Only the press is reported, so one click gives one "button", not two.
void onButton(void *, wl_pointer *, std::uint32_t, std::uint32_t, std::uint32_t,
              std::uint32_t state) {
  if (state == WL_POINTER_BUTTON_STATE_PRESSED)
    say("button");
}
void onAxis(void *, wl_pointer *, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void onFrame(void *, wl_pointer *) {}
void onAxisSource(void *, wl_pointer *, std::uint32_t) {}
void onAxisStop(void *, wl_pointer *, std::uint32_t, std::uint32_t) {}
void onAxisDiscrete(void *, wl_pointer *, std::uint32_t, std::int32_t) {}
void onAxisValue120(void *, wl_pointer *, std::uint32_t, std::int32_t) {}
// libwayland calls these by position, so the order is the protocol's, and it aborts on an event
// whose entry is null; hence the empty handlers.
const wl_pointer_listener pointerListener{
    onEnter, onLeave,      onMotion,   onButton,       onAxis,
    onFrame, onAxisSource, onAxisStop, onAxisDiscrete, onAxisValue120};

// The capabilities can be sent again whenever they change. Keeping a single wl_pointer stops a
// press from being reported once per announcement.
void onCapabilities(void *data, wl_seat *seat, std::uint32_t capabilities) {
  Probe &p = *static_cast<Probe *>(data);
  if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !p.pointer) {
    p.pointer = wl_seat_get_pointer(seat);
    wl_pointer_add_listener(p.pointer, &pointerListener, &p);
  }
}
void onName(void *, wl_seat *, const char *) {}
const wl_seat_listener seatListener{onCapabilities, onName};

// One buffer of the surface's size in a plain colour.
wl_buffer *plainBuffer(wl_shm *shm, std::uint32_t width, std::uint32_t height) {
  const std::size_t size = std::size_t(width) * height * 4;
  const int fd = memfd_create("layer-probe", MFD_CLOEXEC);
  // A new memfd is empty; without the size set here, writing through the mapping would raise
  // SIGBUS.
  if (fd < 0 || ftruncate(fd, off_t(size)) != 0)
    return nullptr;
  void *pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (pixels == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  auto *pixel = static_cast<std::uint32_t *>(pixels);
  for (std::size_t i = 0; i < size / 4; ++i)
    pixel[i] = 0xff00c000;
  munmap(pixels, size);
  wl_shm_pool *pool = wl_shm_create_pool(shm, fd, int(size));
  wl_buffer *buffer = wl_shm_pool_create_buffer(
      pool, 0, int(width), int(height), int(width * 4), WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when the
  // pool request was made, so both can go now.
  wl_shm_pool_destroy(pool);
  close(fd);
  return buffer;
}

// A layer surface may take a buffer only after its first configure has been acknowledged. That
// first one fixes the size and draws; later ones are acknowledged and nothing else, so buffer,
// width and height stay as they were.
void onConfigure(void *data, zwlr_layer_surface_v1 *layerSurface,
                 std::uint32_t serial, std::uint32_t width,
                 std::uint32_t height) {
  Probe &p = *static_cast<Probe *>(data);
  zwlr_layer_surface_v1_ack_configure(layerSurface, serial);
  if (p.buffer)
    return;
  p.width = width;
  p.height = height;
  p.buffer = plainBuffer(p.shm, width, height);
  if (!p.buffer) {
    std::fprintf(stderr, "layer_probe: no buffer of %ux%u\n", width, height);
    stopAsked = 1;
    return;
  }
  wl_surface_attach(p.surface, p.buffer, 0, 0);
  wl_surface_commit(p.surface);
  say("shown");
}
void onClosed(void *, zwlr_layer_surface_v1 *) { stopAsked = 1; }
const zwlr_layer_surface_v1_listener layerSurfaceListener{onConfigure,
                                                          onClosed};

// Only sets flags: Wayland calls and printf are not async-signal-safe, so the work is left to
// main's loop.
void onSignal(int number) {
  if (number == SIGUSR1)
    clickAsked = 1;
  else
    stopAsked = 1;
}

} // namespace

int main() {
  wl_display *display = wl_display_connect(nullptr);
  if (!display) {
    std::fprintf(stderr, "layer_probe: no Wayland display\n");
    return 1;
  }
  Probe p;
  wl_registry *registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, &p);
  // The globals have been announced by the time this returns, so a member still null below is one
  // the compositor does not offer.
  wl_display_roundtrip(display);
  if (!p.compositor || !p.shm || !p.seat || !p.layerShell || !p.pointers) {
    std::fprintf(stderr, "layer_probe: the compositor lacks wl_compositor, "
                         "wl_shm, wl_seat, the layer shell or virtual "
                         "pointers\n");
    return 1;
  }
  wl_seat_add_listener(p.seat, &seatListener, &p);
  // Made on the same seat that onCapabilities listens to, so its clicks can come back to onButton.
  zwlr_virtual_pointer_v1 *virtualPointer =
      zwlr_virtual_pointer_manager_v1_create_virtual_pointer(p.pointers,
                                                             p.seat);
  p.surface = wl_compositor_create_surface(p.compositor);
  zwlr_layer_surface_v1 *layerSurface = zwlr_layer_shell_v1_get_layer_surface(
      p.layerShell, p.surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND,
      "orbelane-probe");
  zwlr_layer_surface_v1_add_listener(layerSurface, &layerSurfaceListener, &p);
  // Anchored to all four edges with no size set, the surface leaves both dimensions to the
  // compositor, which sends them in the configure.
  zwlr_layer_surface_v1_set_anchor(layerSurface,
                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  // -1 stretches the surface under panels instead of being moved out of the space they reserve.
  zwlr_layer_surface_v1_set_exclusive_zone(layerSurface, -1);
  // This commit has no buffer on purpose: it asks for the first configure.
  wl_surface_commit(p.surface);

  // SIGUSR1 would end the process by default. Configures are dispatched only in the loop below, so
  // "shown" is printed after both handlers are in place.
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigaction(SIGUSR1, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::uint32_t time = 0;
  while (!stopAsked) {
    // A click asked for before the first configure stays pending, and signals that arrive before
    // this check merge into one click.
    if (clickAsked && p.width > 0) {
      // Cleared before the click is made, so a signal during it asks for another.
      clickAsked = 0;
      // Moved away first, so that the compositor looks again at what is
      // under the pointer when it comes to the middle.
      const std::uint32_t x[] = {1, p.width / 2};
      for (std::uint32_t at : x) {
        // Positions are relative to the extents given last. On 1280x720 the pointer goes to 1,360
        // at time 10 and 640,360 at 20; the press follows at 30 and the release at 40.
        zwlr_virtual_pointer_v1_motion_absolute(
            virtualPointer, time += 10, at, p.height / 2, p.width, p.height);
        zwlr_virtual_pointer_v1_frame(virtualPointer);
      }
      // BTN_LEFT
      for (std::uint32_t state : {WL_POINTER_BUTTON_STATE_PRESSED,
                                  WL_POINTER_BUTTON_STATE_RELEASED}) {
        zwlr_virtual_pointer_v1_button(virtualPointer, time += 10, 0x110,
                                       state);
        zwlr_virtual_pointer_v1_frame(virtualPointer);
      }
      // The compositor hands the button on as it handles the click, so any
      // "button" for it comes before "clicked".
      if (wl_display_roundtrip(display) < 0)
        return 1;
      say("clicked");
    }
    // Requests only queue up in the client until flushed; without this, poll could wait for an
    // answer to something never sent.
    wl_display_flush(display);
    pollfd fd{wl_display_get_fd(display), POLLIN, 0};
    // The 100 ms limit bounds the delay when a signal lands between the flag checks and poll. One
    // that interrupts poll makes it return -1, which skips the dispatch and goes round again.
    if (poll(&fd, 1, 100) > 0 && wl_display_dispatch(display) < 0)
      return 1;
    if (wl_display_dispatch_pending(display) < 0)
      return 1;
  }
  wl_display_disconnect(display);
  return 0;
}
