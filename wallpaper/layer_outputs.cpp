#include "wallpaper/layer_outputs.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cli/arguments.h"
#include "viewporter-client-protocol.h"
#include "wallpaper/layer_shell.h"

namespace {
constexpr std::uint32_t compositorVersion = 4;
constexpr std::uint32_t layerShellVersion = 4;

std::uint32_t shellLayer(Layer layer) {
  switch (layer) {
  case Layer::background:
    return ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND;
  case Layer::overlay:
    return ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY;
  case Layer::bottom:
    break;
  }
  return ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM;
}

void onGlobal(void *data, wl_registry *registry, std::uint32_t name,
              const char *interface, std::uint32_t version) {
  auto &self = *static_cast<LayerOutputs *>(data);
  if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
    self.compositor = static_cast<wl_compositor *>(
        wl_registry_bind(registry, name, &wl_compositor_interface,
                         std::min(version, compositorVersion)));
  } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
    self.shm = static_cast<wl_shm *>(
        wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0) {
    self.layerShellVersion = std::min(version, layerShellVersion);
    self.layerShell = static_cast<zwlr_layer_shell_v1 *>(
        wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface,
                         self.layerShellVersion));
  } else if (std::strcmp(interface, wp_viewporter_interface.name) == 0) {
    self.viewporter = static_cast<wp_viewporter *>(
        wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    self.addOutput(name, version);
  }
}

void onGlobalRemove(void *data, wl_registry *, std::uint32_t name) {
  static_cast<LayerOutputs *>(data)->removeOutput(name);
}

const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

void onConfigure(void *data, zwlr_layer_surface_v1 *layerSurface,
                 std::uint32_t serial, std::uint32_t width,
                 std::uint32_t height) {
  auto &output = *static_cast<OutputSurface *>(data);
  zwlr_layer_surface_v1_ack_configure(layerSurface, serial);
  output.surfaceWidth = int(width);
  output.surfaceHeight = int(height);
  output.fitCanvas();
  // The acknowledgement takes effect with the next commit.
  output.dirty = true;
  if (output.configured())
    output.owner->sized(output);
}

void onGeometry(void *data, wl_output *, std::int32_t, std::int32_t,
                std::int32_t, std::int32_t, std::int32_t, const char *,
                const char *, std::int32_t transform) {
  static_cast<OutputSurface *>(data)->turned = transform % 2 == 1;
}

void onMode(void *data, wl_output *, std::uint32_t flags, std::int32_t width,
            std::int32_t height, std::int32_t) {
  auto &output = *static_cast<OutputSurface *>(data);
  if (flags & WL_OUTPUT_MODE_CURRENT) {
    output.modeWidth = width;
    output.modeHeight = height;
  }
}

void onScale(void *data, wl_output *, std::int32_t factor) {
  static_cast<OutputSurface *>(data)->scale = std::max(1, factor);
}

// A new mode or scale may come after the configure of the surface's size:
// the canvas follows once the output has told all of it.
void onDone(void *data, wl_output *) {
  auto &output = *static_cast<OutputSurface *>(data);
  if (!output.told) {
    output.told = true;
    output.owner->offer(output);
    return;
  }
  if (output.surfaceWidth > 0 && output.fitCanvas() && output.configured()) {
    output.dirty = true;
    output.owner->sized(output);
  }
}

void onName(void *data, wl_output *, const char *name) {
  static_cast<OutputSurface *>(data)->outputName = name;
}
void onDescription(void *, wl_output *, const char *) {}

const wl_output_listener outputListener{onGeometry, onMode, onDone,
                                        onScale,    onName, onDescription};

void onClosed(void *data, zwlr_layer_surface_v1 *) {
  auto &output = *static_cast<OutputSurface *>(data);
  // The compositor will show this surface no more; the output stays, but
  // without a surface of the wallpaper's.
  output.owner->outputs.remove_if(
      [&](const OutputSurface &o) { return &o == &output; });
}

const zwlr_layer_surface_v1_listener layerSurfaceListener{onConfigure,
                                                          onClosed};

void onFrameDone(void *data, wl_callback *callback, std::uint32_t) {
  auto &output = *static_cast<OutputSurface *>(data);
  wl_callback_destroy(callback);
  output.frame = nullptr;
  output.frameReady = true;
}

const wl_callback_listener frameListener{onFrameDone};

void onSyncDone(void *data, wl_callback *, std::uint32_t) {
  *static_cast<bool *>(data) = true;
}

const wl_callback_listener syncListener{onSyncDone};

// Wayland's library prints its own lines on a failure the wallpaper reports
// in one line of its own: the last of them is kept for that line instead.
char waylandSaid[256];

void keepWaylandLine(const char *format, va_list args) {
  std::vsnprintf(waylandSaid, sizeof waylandSaid, format, args);
  const std::size_t end = std::strcspn(waylandSaid, "\n");
  waylandSaid[end] = '\0';
}
} // namespace

OutputSurface::~OutputSurface() {
  // The canvas and buffers go before the surface they were shown on.
  presenter.reset();
  canvas.reset();
  if (frame)
    wl_callback_destroy(frame);
  if (viewport)
    wp_viewport_destroy(viewport);
  if (layerSurface)
    zwlr_layer_surface_v1_destroy(layerSurface);
  if (surface)
    wl_surface_destroy(surface);
  if (output) {
    if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
      wl_output_release(output);
    else
      wl_output_destroy(output);
  }
}

bool OutputSurface::fitCanvas() {
  // The lines are a pixel of the output wide: on a scaled output the canvas
  // has the output's pixels, not the surface's. A viewport maps the output's
  // mode onto the surface at any scale, fractions too; without one, a whole
  // scale is the buffer's.
  int w = surfaceWidth, h = surfaceHeight, bs = 1;
  if (viewport && modeWidth > 0 && modeHeight > 0) {
    w = turned ? modeHeight : modeWidth;
    h = turned ? modeWidth : modeHeight;
  } else if (scale > 1) {
    w *= scale;
    h *= scale;
    bs = scale;
  }
  if (w == width && h == height && bs == bufferScale)
    return false;
  // A new size may be one that can be drawn on.
  if (w != width || h != height) {
    problem.clear();
    problemSaid = false;
  }
  width = w;
  height = h;
  bufferScale = bs;
  return true;
}

LayerOutputs::LayerOutputs(int stopSignals) : signals(stopSignals) {
  wl_log_set_handler_client(keepWaylandLine);
  // Without a runtime folder Wayland's library would print a line of its
  // own before failing; say it once, here.
  const char *name = std::getenv("WAYLAND_DISPLAY");
  const char *runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!std::getenv("WAYLAND_SOCKET") && (!name || name[0] != '/') &&
      (!runtime || !*runtime)) {
    error = "cannot connect to a Wayland compositor: XDG_RUNTIME_DIR is not "
            "set";
    return;
  }
  display = wl_display_connect(nullptr);
  if (!display) {
    error = errno == ENAMETOOLONG
                ? "cannot connect to a Wayland compositor: the socket's path "
                  "(XDG_RUNTIME_DIR and WAYLAND_DISPLAY) is too long"
                : "cannot connect to a Wayland compositor (WAYLAND_DISPLAY)";
    return;
  }
  registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, this);
  // The globals; then what each output tells as it is bound (its name,
  // mode and scale), so that the outputs chosen are known at the start.
  for (int trip = 0; trip < 2; ++trip) {
    const RoundTrip answer = roundTrip();
    if (answer != RoundTrip::answered) {
      stopped = answer == RoundTrip::stopped;
      if (!stopped)
        error = lostConnection();
      return;
    }
  }
  if (!layerShell)
    error = "this compositor has no layer shell (zwlr_layer_shell_v1) to "
            "draw on; run orbelane for the drawing in a full-screen window";
  else if (!compositor || !shm)
    error = "this compositor offers no wl_compositor or wl_shm";
}

RoundTrip LayerOutputs::roundTrip() {
  // As wl_display_roundtrip, but a compositor that accepts the connection
  // and never answers does not hold the stop signals back for ever.
  bool done = false;
  wl_callback *sync = wl_display_sync(display);
  wl_callback_add_listener(sync, &syncListener, &done);
  RoundTrip result = RoundTrip::answered;
  while (!done) {
    if (wl_display_dispatch_pending(display) < 0) {
      result = RoundTrip::lost;
      break;
    }
    if (done)
      break;
    if (wl_display_prepare_read(display) != 0)
      continue;
    pollfd watched[] = {{wl_display_get_fd(display), POLLIN, 0},
                        {signals, POLLIN, 0}};
    if (wl_display_flush(display) < 0) {
      if (errno != EAGAIN) {
        wl_display_cancel_read(display);
        result = RoundTrip::lost;
        break;
      }
      watched[0].events |= POLLOUT; // the socket is full: wait for room
    }
    const int ready = poll(watched, 2, -1);
    if (ready > 0 && watched[1].revents) {
      wl_display_cancel_read(display);
      result = RoundTrip::stopped;
      break;
    }
    if (ready > 0 && (watched[0].revents & ~POLLOUT)) {
      if (wl_display_read_events(display) < 0) {
        result = RoundTrip::lost;
        break;
      }
    } else {
      wl_display_cancel_read(display);
    }
  }
  wl_callback_destroy(sync);
  return result;
}

std::string LayerOutputs::lostConnection() const {
  const int why = display ? wl_display_get_error(display) : 0;
  if (why == EMFILE || why == ENFILE)
    return "out of file descriptors: the connection to the Wayland "
           "compositor is broken";
  std::string line = "lost the connection to the Wayland compositor";
  if (why == EPROTO || waylandSaid[0]) {
    line += " (";
    line += waylandSaid[0] ? waylandSaid : "a protocol error";
    line += ")";
  }
  return line;
}

LayerOutputs::~LayerOutputs() {
  outputs.clear();
  gl.reset();
  if (layerShell) {
    if (layerShellVersion >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
      zwlr_layer_shell_v1_destroy(layerShell);
    else
      wl_proxy_destroy(reinterpret_cast<wl_proxy *>(layerShell));
  }
  if (viewporter)
    wp_viewporter_destroy(viewporter);
  if (shm)
    wl_shm_destroy(shm);
  if (compositor)
    wl_compositor_destroy(compositor);
  if (registry)
    wl_registry_destroy(registry);
  if (display) {
    wl_display_flush(display);
    wl_display_disconnect(display);
  }
}

void LayerOutputs::addOutput(std::uint32_t name, std::uint32_t version) {
  OutputSurface &o = outputs.emplace_back();
  o.owner = this;
  o.name = name;
  o.output = static_cast<wl_output *>(
      wl_registry_bind(registry, name, &wl_output_interface,
                       std::min<std::uint32_t>(version, 4)));
  wl_output_add_listener(o.output, &outputListener, &o);
  o.named = version >= WL_OUTPUT_NAME_SINCE_VERSION;
  // Before version 2 an output tells nothing more.
  o.told = version < WL_OUTPUT_DONE_SINCE_VERSION;
  offer(o);
}

void LayerOutputs::removeOutput(std::uint32_t name) {
  outputs.remove_if([&](const OutputSurface &o) { return o.name == name; });
}

void LayerOutputs::start(Layer on, std::vector<std::string> chosen,
                         std::function<void(OutputSurface &)> size) {
  layer = on;
  only = std::move(chosen);
  sized = std::move(size);
  started = true;
  for (OutputSurface &o : outputs)
    offer(o);
}

void LayerOutputs::offer(OutputSurface &o) {
  if (!started || o.surface || !o.told)
    return;
  if (!only.empty()) {
    if (!o.named) {
      o.problem = "the compositor gives its outputs no names (wl_output " +
                  std::to_string(wl_output_get_version(o.output)) +
                  ", names came with 4), so --output cannot choose this one";
      return;
    }
    if (std::find(only.begin(), only.end(), o.outputName) == only.end())
      return;
  }
  makeSurface(o);
}

void LayerOutputs::makeSurface(OutputSurface &o) {
  o.surface = wl_compositor_create_surface(compositor);
  o.layerSurface = zwlr_layer_shell_v1_get_layer_surface(
      layerShell, o.surface, o.output, shellLayer(layer), "orbelane");
  zwlr_layer_surface_v1_add_listener(o.layerSurface, &layerSurfaceListener, &o);
  // The whole output, whatever its size: the compositor says how large.
  zwlr_layer_surface_v1_set_anchor(o.layerSurface,
                                   ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP |
                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                       ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_size(o.layerSurface, 0, 0);
  // Under panels and docks too, moving nothing aside.
  zwlr_layer_surface_v1_set_exclusive_zone(o.layerSurface, -1);
  zwlr_layer_surface_v1_set_keyboard_interactivity(
      o.layerSurface, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  // The canvas covers its output: the compositor need draw nothing below.
  wl_region *opaque = wl_compositor_create_region(compositor);
  wl_region_add(opaque, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_set_opaque_region(o.surface, opaque);
  wl_region_destroy(opaque);
  // Below the windows the pointer goes through it, to what is under it (a
  // desktop shell's own background, its icons). As the idle screen it keeps
  // the pointer: the click that wakes the screen lands on nothing hidden.
  if (layer != Layer::overlay) {
    wl_region *none = wl_compositor_create_region(compositor);
    wl_surface_set_input_region(o.surface, none);
    wl_region_destroy(none);
  }
  if (viewporter)
    o.viewport = wp_viewporter_get_viewport(viewporter, o.surface);
  wl_surface_commit(o.surface);
}

void LayerOutputs::present() {
  for (OutputSurface &o : outputs) {
    // A surface is shown only once configured, with a canvas of its size.
    if (!o.dirty || !o.frameReady || !o.canvas || o.canvas->empty())
      continue;
    if (!o.presenter)
      o.presenter = std::make_unique<ShmPresenter>(display, shm, o.surface);
    const Presented presented = o.presenter->present(*o.canvas);
    if (presented == Presented::failed) {
      o.problem = "cannot make shared-memory buffers for a " +
                  std::to_string(o.width) + "x" + std::to_string(o.height) +
                  " output (" + o.presenter->error() + ")";
      o.presenter.reset();
      o.canvas.reset();
      continue;
    }
    if (presented == Presented::busy)
      continue; // every buffer is still the compositor's
    // Told when the compositor wants the next frame: a hidden surface is
    // not told, and is not drawn on until it shows again.
    // The canvas's pixels onto the surface's size.
    if (o.viewport)
      wp_viewport_set_destination(o.viewport, o.surfaceWidth, o.surfaceHeight);
    else
      wl_surface_set_buffer_scale(o.surface, o.bufferScale);
    o.frame = wl_surface_frame(o.surface);
    wl_callback_add_listener(o.frame, &frameListener, &o);
    o.frameReady = false;
    o.dirty = false;
    wl_surface_commit(o.surface);
  }
}

std::string LayerOutputs::waitingLine() const {
  std::vector<std::string> missing, there;
  for (const OutputSurface &o : outputs)
    if (o.told && o.named)
      there.push_back(o.outputName);
  for (const std::string &name : only)
    if (std::find(there.begin(), there.end(), name) == there.end())
      missing.push_back(name);
  if (missing.empty())
    return {};
  const auto listed = [](const std::vector<std::string> &names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
      text += (i == 0                  ? ""
               : i + 1 == names.size() ? " and "
                                       : ", ") +
              printable(names[i]);
    return text;
  };
  std::string line = missing.size() == 1 ? "waiting for an output named "
                                         : "waiting for outputs named ";
  line += listed(missing) + "; the compositor has ";
  line += there.empty() ? "none" : listed(there);
  return line;
}
