#include "wallpaper/shm_presenter.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "gl/framebuffer.h"

namespace {
// One on screen, one waiting to be, one being written: more would only
// mean the compositor is behind.
constexpr std::size_t maxBuffers = 3;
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

ShmPresenter::ShmPresenter(wl_shm *shm, wl_surface *surface)
    : shm_(shm), surface_(surface) {}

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
  const int stride = width * 4;
  if (stride / 4 != width || height > INT_MAX / stride)
    return nullptr;
  auto b = std::make_unique<Buffer>();
  b->size = std::size_t(stride) * std::size_t(height);
  b->width = width;
  b->height = height;
  b->stale = TileMask(width, height);
  b->stale.markAll();
  const int fd = memfd_create("orbelane-canvas", MFD_CLOEXEC);
  if (fd < 0)
    return nullptr;
  if (ftruncate(fd, off_t(b->size)) == 0)
    b->memory =
        mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (b->memory == MAP_FAILED) {
    close(fd);
    return nullptr;
  }
  wl_shm_pool *pool = wl_shm_create_pool(shm_, fd, int(b->size));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride,
                                        WL_SHM_FORMAT_XRGB8888);
  wl_shm_pool_destroy(pool);
  close(fd);
  static const wl_buffer_listener listener{onRelease};
  wl_buffer_add_listener(b->buffer, &listener, b.get());
  buffers_.push_back(std::move(b));
  return buffers_.back().get();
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

bool ShmPresenter::present(const Framebuffer &canvas) {
  if (canvas.width() != width_ || canvas.height() != height_) {
    width_ = canvas.width();
    height_ = canvas.height();
    damage_ = TileMask(width_, height_);
    damage_.markAll();
  }
  Buffer *b = freeBuffer(width_, height_);
  if (!b)
    return false;
  canvas.bind();
  for (const PixelRect &r : b->stale.rects())
    canvas.readGreyAsXrgb(static_cast<std::uint8_t *>(b->memory), b->width * 4,
                          r.x, r.y, r.width, r.height);
  b->stale.clear();
  wl_surface_attach(surface_, b->buffer, 0, 0);
  for (const PixelRect &r : damage_.rects())
    wl_surface_damage(surface_, r.x, r.y, r.width, r.height);
  damage_.clear();
  b->busy = true;
  return true;
}
