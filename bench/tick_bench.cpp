// Whole ticks with real GL: the chord pass submitted to Mesa's software
// renderer off screen, the circles moved, and the GL work finished.
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include "bench/population.h"
#include "gl/egl_context.h"
#include "gl/framebuffer.h"
#include "picture/canvas.h"

namespace {
constexpr double cadenceMs = 30.0; // the window's delay between ticks

void BM_TickWithMesa(benchmark::State &state) {
  static EglContext egl(EglPlatform::surfaceless, nullptr,
                        EglConfigChoice::firstDesktopGl);
  static Framebuffer framebuffer(egl.functions(), PixelFormat::rgb8);
  const int width = int(state.range(0)), height = int(state.range(1));
  if (!egl.ok() || !framebuffer.resize(width, height)) {
    state.SkipWithError("no off-screen GL context");
    return;
  }
  Field field;
  placeCircles(field, 0);
  setUpCanvas();
  projectField(width, height);
  glClear(GL_COLOR_BUFFER_BIT);
  for (auto _ : state) {
    field.drawChordPass();
    field.move();
    // The window flushes; finishing makes the measured tick hold all the
    // rasterising that a flush only starts.
    glFinish();
  }
  // The share of the window's 30 ms between ticks that a tick takes.
  state.counters["of_cadence"] = benchmark::Counter(
      double(state.iterations()) * cadenceMs * 1e-3,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(std::to_string(width) + "x" + std::to_string(height));
}
} // namespace

BENCHMARK(BM_TickWithMesa)
    ->Args({1024, 768})
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
