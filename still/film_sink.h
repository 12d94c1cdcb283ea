// The film of a run: a frame of the canvas every few ticks, read back from
// the framebuffer the run draws in and encoded on a thread of its own while
// the render goes on.
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "still/encoder_thread.h"
#include "still/formats/film.h"
#include "still/sink.h"

class Destination;
class Framebuffer;

class FilmSink : public Sink {
public:
  // Opens `destination` and starts a film of the framebuffer's size there,
  // of a frame every `frameEvery` ticks of `ticks`.
  FilmSink(Destination &destination, const Framebuffer &framebuffer, long ticks,
           long frameEvery, const FilmFormat &format);
  // Let go unfinished, it leaves nothing in the destination.
  ~FilmSink() override;

  bool failed() const override;
  // Adds a frame on every frameEvery-th tick.
  void afterTick(long done) override;
  std::string finish() override;

private:
  Destination &destination_;
  const Framebuffer &framebuffer_;
  long every_;
  std::FILE *file_ = nullptr;
  std::optional<Film> film_;
  std::optional<EncoderThread> encoder_; // once the film has started
  std::string error_; // why the destination or the encoder's thread failed
};
