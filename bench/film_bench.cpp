// The film of a render against its floor: the same frames (200 of
// 1024x768, a frame every 10 of 2000 ticks) encoded from memory by the
// film's encoder alone, and the render that makes them as the still tool
// makes a film, frames read back and encoded on the film's thread while
// the render goes on. The render alone is beside them. Compare ratios
// within one run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "gl/egl_context.h"
#include "gl/framebuffer.h"
#include "still/destination.h"
#include "still/film_sink.h"
#include "still/formats/film.h"
#include "still/formats/film_format.h"
#include "still/render.h"

namespace {
constexpr int width = 1024, height = 768;
constexpr long ticks = 2000, frameEvery = 10;

EglContext &egl() {
  static EglContext context(EglPlatform::surfaceless, nullptr,
                            EglConfigChoice::firstDesktopGl);
  return context;
}

Render render() {
  Render r;
  r.width = width;
  r.height = height;
  r.replay.ticks = ticks;
  return r;
}

// The film's frames, grey rows bottom up, as the render makes them.
const std::vector<std::vector<std::uint8_t>> &frames() {
  static const std::vector<std::vector<std::uint8_t>> made = [] {
    std::vector<std::vector<std::uint8_t>> all;
    Framebuffer framebuffer(egl().functions(), PixelFormat::rgb8);
    if (!egl().ok() || !framebuffer.resize(width, height))
      return all;
    Render r = render();
    r.replay.afterTick = [&](long done) {
      if (done % frameEvery == 0) {
        all.emplace_back(std::size_t(width) * height);
        framebuffer.readGreyBottomUp(all.back().data());
      }
    };
    renderTicks(r);
    return all;
  }();
  return made;
}

const FilmFormat &format(benchmark::State &state) {
  static const char *names[] = {"mp4", "gif", "webm"};
  const FilmFormat *f = filmFormatNamed(names[state.range(0)]);
  state.SetLabel(f->name);
  return *f;
}

void BM_EncoderAlone(benchmark::State &state) {
  const FilmFormat &f = format(state);
  if (frames().empty()) {
    state.SkipWithError("no off-screen GL context");
    return;
  }
  for (auto _ : state) {
    std::FILE *file = std::fopen("/dev/null", "wb");
    Film film(file, width, height, f, ticks / frameEvery);
    for (const std::vector<std::uint8_t> &frame : frames())
      film.addFrame(frame.data());
    film.finish();
    std::fclose(file);
  }
}

void BM_RenderWithFilm(benchmark::State &state) {
  const FilmFormat &f = format(state);
  Framebuffer framebuffer(egl().functions(), PixelFormat::rgb8);
  if (!egl().ok() || !framebuffer.resize(width, height)) {
    state.SkipWithError("no off-screen GL context");
    return;
  }
  for (auto _ : state) {
    Destination destination;
    if (!destination.prepare("/dev/null", "a film").empty()) {
      state.SkipWithError("cannot write to /dev/null");
      return;
    }
    FilmSink film(destination, framebuffer, ticks, frameEvery, f);
    Render r = render();
    r.replay.afterTick = [&film](long done) { film.afterTick(done); };
    renderTicks(r);
    if (!film.finish().empty())
      state.SkipWithError("the film failed");
  }
}

void BM_RenderAlone(benchmark::State &state) {
  Framebuffer framebuffer(egl().functions(), PixelFormat::rgb8);
  if (!egl().ok() || !framebuffer.resize(width, height)) {
    state.SkipWithError("no off-screen GL context");
    return;
  }
  for (auto _ : state)
    renderTicks(render());
}
} // namespace

BENCHMARK(BM_EncoderAlone)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RenderWithFilm)
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_RenderAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
