#include "wallpaper/layer_outputs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "wallpaper/layer_shell.h"

namespace {
constexpr std::uint32_t compositorVersion = 4;
constexpr std::uint32_t layerShellVersion = 4;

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
  output.width = int(width);
  output.height = int(height);
  // The acknowledgement takes effect with the next commit.
  output.dirty = true;
  if (output.configured())
    output.owner->sized(output);
}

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
} // namespace

OutputSurface::~OutputSurface() {
  // The canvas and buffers go before the surface they were shown on.
  presenter.reset();
  canvas.reset();
  if (frame)
    wl_callback_destroy(frame);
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

LayerOutputs::LayerOutputs() {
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
    error = "cannot connect to a Wayland compositor (WAYLAND_DISPLAY)";
    return;
  }
  registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registryListener, this);
  if (wl_display_roundtrip(display) < 0) {
    error = "lost the connection to the Wayland compositor";
    return;
  }
  if (!layerShell)
    error = "this compositor has no layer shell (zwlr_layer_shell_v1) to "
            "draw on; run orbelane for the drawing in a full-screen window";
  else if (!compositor || !shm)
    error = "this compositor offers no wl_compositor or wl_shm";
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
                       std::min<std::uint32_t>(version, 3)));
  if (started)
    makeSurface(o);
}

void LayerOutputs::removeOutput(std::uint32_t name) {
  outputs.remove_if([&](const OutputSurface &o) { return o.name == name; });
}

void LayerOutputs::start(Layer on, std::function<void(OutputSurface &)> size) {
  layer = on;
  sized = std::move(size);
  started = true;
  for (OutputSurface &o : outputs)
    makeSurface(o);
}

void LayerOutputs::makeSurface(OutputSurface &o) {
  o.surface = wl_compositor_create_surface(compositor);
  o.layerSurface = zwlr_layer_shell_v1_get_layer_surface(
      layerShell, o.surface, o.output,
      layer == Layer::overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY
                              : ZWLR_LAYER_SHELL_V1_LAYER_BOTTOM,
      "orbelane");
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
  wl_surface_commit(o.surface);
}

void LayerOutputs::present() {
  for (OutputSurface &o : outputs) {
    // A surface is shown only once configured, with a canvas of its size.
    if (!o.dirty || !o.frameReady || !o.canvas || o.canvas->empty())
      continue;
    if (!o.presenter)
      o.presenter = std::make_unique<ShmPresenter>(shm, o.surface);
    if (!o.presenter->present(*o.canvas))
      continue; // every buffer is still the compositor's
    // Told when the compositor wants the next frame: a hidden surface is
    // not told, and is not drawn on until it shows again.
    o.frame = wl_surface_frame(o.surface);
    wl_callback_add_listener(o.frame, &frameListener, &o);
    o.frameReady = false;
    o.dirty = false;
    wl_surface_commit(o.surface);
  }
}
