// Shows a canvas on a surface as wl_shm buffers. A buffer is written again
// only once the compositor has released it, so what it shows is never torn.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wallpaper/damage.h"

class Framebuffer;

// What present() did.
enum class Presented {
  shown,
  busy,   // every buffer is still the compositor's: try again once released
  failed, // the buffers it needs cannot be made: error() says why
};

class ShmPresenter {
public:
  ShmPresenter(wl_display *display, wl_shm *shm, wl_surface *surface);
  ~ShmPresenter();
  ShmPresenter(const ShmPresenter &) = delete;
  ShmPresenter &operator=(const ShmPresenter &) = delete;

  // The tiles of the canvas that changed since the last call.
  void changed(const TileMask &tiles);
  // All of it changed: wiped, or drawn anew.
  void changedAll();

  // Brings a free buffer up to date with the canvas (only the tiles that
  // changed since that buffer was last written), attaches it and damages
  // what changed since the last present; the caller commits.
  Presented present(const Framebuffer &canvas);
  const std::string &error() const { return error_; }

private:
  struct Buffer;
  static void onRelease(void *data, wl_buffer *buffer);
  Buffer *freeBuffer(int width, int height);
  bool makeBuffer(int width, int height);

  wl_display *display_;
  wl_shm *shm_;
  wl_surface *surface_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  TileMask damage_;            // changed since the last present
  int width_ = 0, height_ = 0; // the canvas's, at the last present
  std::string error_;
};
