/*
 * Ends a run by passing Destination::write a callback that encodes the PNG into the file it is
 * given. PngSink encodes from a grey copy of the whole framebuffer, while TiledPngSink lets the
 * encoder ask TiledRows for one row at a time.
 */
#include "still/png_sink.h"

#include <cerrno>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "gl/framebuffer.h"
#include "gl/memory_limit.h"
#include "still/destination.h"

PngSink::PngSink(Destination &destination, const Framebuffer &framebuffer,
                 const PngFacts &facts)
    : destination_(destination), framebuffer_(framebuffer), facts_(facts) {}

std::string PngSink::finish() {
  const int width = framebuffer_.width(), height = framebuffer_.height();
  std::vector<std::uint8_t> grey;
  try {
    // Read before the destination is asked to write, so running out of memory here returns without
    // touching it.
    grey = framebuffer_.readGrey();
  } catch (const std::bad_alloc &) {
    return "out of memory reading back the " + std::to_string(width) + "x" +
           std::to_string(height) + " picture" + memoryLimitNote();
  }
  return destination_.write([&](std::FILE *file) {
    return encodePng(file, width, height, grey, facts_);
  });
}

TiledPngSink::TiledPngSink(Destination &destination, Framebuffer &framebuffer,
                           int maxSize, const Render &render,
                           const Tiling &tiling, const PngFacts &facts,
                           std::function<void(long)> progress)
    : destination_(destination), framebuffer_(framebuffer), maxSize_(maxSize),
      render_(render), tiling_(tiling), facts_(facts),
      progress_(std::move(progress)) {}

std::string TiledPngSink::finish() {
  return destination_.write([&](std::FILE *file) {
    TiledRows rows(framebuffer_, maxSize_, render_, tiling_, progress_);
    // The callback can only return a number, so a failed set-up is passed on as an errno.
    if (!rows.ok())
      return ENOMEM;
    // The lambda borrows rows, which must outlive this call.
    return encodePngRows(
        file, render_.width, render_.height,
        [&rows](int y) { return rows.row(y); }, facts_);
  });
}
