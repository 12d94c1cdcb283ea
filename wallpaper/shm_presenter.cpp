#include "wallpaper/shm_presenter.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "gl/framebuffer.h"

namespace {
// One on screen, one waiting to be, one being written: more would only
// mean the compositor is behind.
constexpr std::size_t maxBuffers = 3;
// A compositor may keep the buffer it shows until it is given another: with
// one alone the canvas would never be shown again.
constexpr std::size_t leastBuffers = 2;
} // namespace

struct ShmPresenter::Buffer {
  wl_buffer *buffer = nullptr;
  void *memory = MAP_FAILED;
  std::size_t size = 0;
  int width = 0, height = 0;
  bool busy = false; // attached, and not released yet
  TileMask stale;    // where the canvas has changed since this was written
  ~Buffer() {
    if (buffer)
      wl_buffer_destroy(buffer);
    if (memory != MAP_FAILED)
      munmap(memory, size);
  }
};

ShmPresenter::ShmPresenter(wl_display *display, wl_shm *shm,
                           wl_surface *surface)
    : display_(display), shm_(shm), surface_(surface) {}

ShmPresenter::~ShmPresenter() = default;

void ShmPresenter::onRelease(void *data, wl_buffer *) {
  static_cast<Buffer *>(data)->busy = false;
}

ShmPresenter::Buffer *ShmPresenter::freeBuffer(int width, int height) {
  // Buffers of another size are of no more use once the compositor lets go.
  std::erase_if(buffers_, [&](const std::unique_ptr<Buffer> &b) {
    return !b->busy && (b->width != width || b->height != height);
  });
  for (auto &b : buffers_)
    if (!b->busy)
      return b.get();
  if (buffers_.size() >= maxBuffers)
    return nullptr;
  // A buffer beyond the two needed is only a help: without it, wait.
  if (!makeBuffer(width, height)) {
    if (buffers_.size() >= leastBuffers)
      error_.clear();
    return nullptr;
  }
  return buffers_.back().get();
}

bool ShmPresenter::makeBuffer(int width, int height) {
  const int stride = width * 4;
  if (stride / 4 != width || height > INT_MAX / stride) {
    error_ = "too large for a shared-memory buffer";
    return false;
  }
  auto b = std::make_unique<Buffer>();
  b->size = std::size_t(stride) * std::size_t(height);
  b->width = width;
  b->height = height;
  b->stale = TileMask(width, height);
  b->stale.markAll();
  const int fd = memfd_create("orbelane-canvas", MFD_CLOEXEC);
  if (fd < 0) {
    error_ = std::strerror(errno);
    return false;
  }
  if (ftruncate(fd, off_t(b->size)) == 0)
    b->memory =
        mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  // Wayland's library sends a copy of the descriptor, made as the request
  // is queued: one that cannot be made breaks the whole connection, so a
  // spare descriptor is made sure of first.
  const int spare =
      b->memory == MAP_FAILED ? -1 : fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (spare < 0) {
    error_ = std::strerror(errno);
    close(fd);
    return false;
  }
  close(spare);
  wl_shm_pool *pool = wl_shm_create_pool(shm_, fd, int(b->size));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride,
                                        WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  // The copy is held until the request is sent: sent now, each output's
  // buffers cost no descriptor beyond this moment.
  wl_display_flush(display_);
  static const wl_buffer_listener listener{onRelease};
  wl_buffer_add_listener(b->buffer, &listener, b.get());
  buffers_.push_back(std::move(b));
  return true;
}

void ShmPresenter::changed(const TileMask &tiles) {
  for (auto &b : buffers_)
    b->stale.add(tiles);
  damage_.add(tiles);
}

void ShmPresenter::changedAll() {
  for (auto &b : buffers_)
    b->stale.markAll();
  damage_.markAll();
}

Presented ShmPresenter::present(const Framebuffer &canvas) {
  if (canvas.width() != width_ || canvas.height() != height_) {
    width_ = canvas.width();
    height_ = canvas.height();
    damage_ = TileMask(width_, height_);
    damage_.markAll();
  }
  Buffer *b = freeBuffer(width_, height_);
  if (!b)
    return error_.empty() ? Presented::busy : Presented::failed;
  canvas.bind();
  for (const PixelRect &r : b->stale.rects())
    canvas.readGreyAsXrgb(static_cast<std::uint8_t *>(b->memory), b->width * 4,
                          r.x, r.y, r.width, r.height);
  b->stale.clear();
  wl_surface_attach(surface_, b->buffer, 0, 0);
  // Damage in the canvas's pixels, which a scale or viewport makes other
  // than the surface's, in a few bands rather than the tiles read back;
  // else the whole surface.
  if (wl_surface_get_version(surface_) >=
      WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION) {
    for (const PixelRect &r : damage_.bands())
      wl_surface_damage_buffer(surface_, r.x, r.y, r.width, r.height);
  } else {
    wl_surface_damage(surface_, 0, 0, INT32_MAX, INT32_MAX);
  }
  damage_.clear();
  b->busy = true;
  return Presented::shown;
}
