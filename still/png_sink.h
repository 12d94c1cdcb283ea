// The PNG of a run: the framebuffer read back once the ticks are played,
// or, for a picture in tiles, drawn tile by tile and streamed out.
#pragma once

#include <functional>
#include <string>

#include "still/formats/png.h"
#include "still/render.h"
#include "still/sink.h"
#include "still/tiles.h"

class Destination;
class Framebuffer;

class PngSink : public Sink {
public:
  // The picture that `framebuffer` holds at the end.
  PngSink(Destination &destination, const Framebuffer &framebuffer,
          const PngFacts &facts);

  bool failed() const override { return false; }
  std::string finish() override;

private:
  Destination &destination_;
  const Framebuffer &framebuffer_;
  PngFacts facts_;
};

// A picture in tiles: it plays the ticks itself, once a tile, when it is
// finished.
class TiledPngSink : public Sink {
public:
  TiledPngSink(Destination &destination, Framebuffer &framebuffer, int maxSize,
               const Render &render, const Tiling &tiling,
               const PngFacts &facts, std::function<void(long)> progress);

  bool failed() const override { return false; }
  std::string finish() override;

private:
  Destination &destination_;
  Framebuffer &framebuffer_;
  int maxSize_;
  Render render_;
  Tiling tiling_;
  PngFacts facts_;
  std::function<void(long)> progress_;
};
