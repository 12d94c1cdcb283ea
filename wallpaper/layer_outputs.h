// The wallpaper's side of the Wayland connection: the compositor's globals,
// and on every output a layer-shell surface over the whole output with a
// canvas of its own. An output that appears later gets its surface when it
// appears; one that goes away is let go with its canvas.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gl/egl_context.h"
#include "gl/framebuffer.h"
#include "picture/growth.h"
#include "wallpaper/options.h"
#include "wallpaper/shm_presenter.h"

struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct wp_viewporter;
struct wp_viewport;

struct LayerOutputs;

// One output, its surface on the layer shell and its canvas.
struct OutputSurface {
  LayerOutputs *owner = nullptr;
  std::uint32_t name = 0; // the output's global name
  wl_output *output = nullptr;
  // The output's own name (HDMI-A-1), where the compositor gives names;
  // told once it has sent all it says of itself at first.
  std::string outputName;
  bool named = false;
  bool told = false;
  wl_surface *surface = nullptr;
  zwlr_layer_surface_v1 *layerSurface = nullptr;
  wl_callback *frame = nullptr;    // the frame callback asked for, if any
  wp_viewport *viewport = nullptr; // where the compositor has viewports
  // The surface's size the compositor gave, 0 until the first configure.
  int surfaceWidth = 0, surfaceHeight = 0;
  // The output as it tells: its mode's pixels, turned as it shows them,
  // and its whole scale.
  int modeWidth = 0, modeHeight = 0;
  bool turned = false; // a quarter or three quarters round: sides swapped
  int scale = 1;
  // The canvas: the output's own pixels under the surface, 0 until the
  // first configure; and the buffer scale it is shown with.
  int width = 0, height = 0;
  int bufferScale = 1;
  // Why this output has no canvas at its size (too large, out of memory or
  // descriptors); empty while it can be drawn on. Said once, by the loop.
  std::string problem;
  bool problemSaid = false;
  // No frame callback is awaited: the compositor wants a new frame.
  bool frameReady = true;
  // The canvas has changed since it was last presented (or the surface has
  // been configured again and needs a commit).
  bool dirty = false;
  std::unique_ptr<Framebuffer> canvas;
  std::unique_ptr<ShmPresenter> presenter;
  // A canvas made or resized while others have grown, as it catches up
  // with them a slice at a time; nothing once it has.
  std::optional<CatchUp> behind;

  ~OutputSurface();
  bool configured() const { return width > 0 && height > 0; }
  // The canvas's size and buffer scale for the surface's size on this
  // output; true if either changed.
  bool fitCanvas();
  // Shown, or to be once configured: it has a surface and no problem.
  bool drawable() const { return surface && problem.empty(); }
};

// How a round trip to the compositor ended.
enum class RoundTrip { answered, stopped, lost };

struct LayerOutputs {
  // Connects to the compositor named by WAYLAND_DISPLAY and reads its
  // globals; on failure, error says why. A stop signal read from `signals`
  // while the compositor has not answered ends the wait: stopped is then
  // set.
  explicit LayerOutputs(int signals);
  ~LayerOutputs();
  LayerOutputs(const LayerOutputs &) = delete;
  LayerOutputs &operator=(const LayerOutputs &) = delete;

  bool ok() const { return error.empty() && !stopped; }

  // Waits until the compositor has answered every request sent so far, or
  // a stop signal comes, or the connection is lost.
  RoundTrip roundTrip();

  // Why the connection was lost, for the line that says so.
  std::string lostConnection() const;

  // Puts a surface on every output there is, and on every one that appears
  // from now on, on `layer` (or only on those named in `only`, if any);
  // each surface is told its size through `sized`, called with every
  // configure.
  void start(Layer layer, std::vector<std::string> only,
             std::function<void(OutputSurface &)> sized);

  // Shows each canvas that changed, where the compositor asks for a frame
  // and a buffer is free.
  void present();

  // The names asked for that no output has, as one line with the names
  // there are ("waiting for an output named NOPE; the compositor has
  // HEADLESS-1"); empty when every one is there, or none was asked for.
  std::string waitingLine() const;

  wl_display *display = nullptr;
  wl_registry *registry = nullptr;
  wl_compositor *compositor = nullptr;
  wl_shm *shm = nullptr;
  zwlr_layer_shell_v1 *layerShell = nullptr;
  wp_viewporter *viewporter = nullptr;
  std::uint32_t layerShellVersion = 0;
  std::list<OutputSurface> outputs;
  std::string error;
  bool stopped = false;
  int signals = -1;

  // Made by the loop once the connection is up; every canvas is its.
  std::unique_ptr<EglContext> gl;
  Layer layer = Layer::bottom;
  std::vector<std::string> only;
  bool started = false;
  std::function<void(OutputSurface &)> sized;

  void addOutput(std::uint32_t name, std::uint32_t version);
  // A surface for an output that has told its name, if it is one chosen.
  void offer(OutputSurface &output);
  void makeSurface(OutputSurface &output);
  void removeOutput(std::uint32_t name);
};
