// The chord pass with GL going nowhere, beside the arithmetic floor of the
// same pair tests: flat arrays, no GL call and no branch to a line.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/population.h"

namespace {
constexpr long pairsPerTick = long(circleCount) * (circleCount - 1);
// Points of the animation, in ticks from the start (one move a tick).
constexpr long points[] = {0, 1000, 10000, 50000};

void perTickAndPair(benchmark::State &state) {
  state.counters["per_pair"] = benchmark::Counter(
      double(pairsPerTick) * double(state.iterations()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ChordPass(benchmark::State &state) {
  Field field;
  placeCircles(field, state.range(0));
  for (auto _ : state)
    field.drawChordPass();
  perTickAndPair(state);
  std::vector<ChordLine> lines;
  field.chordsOfPass(lines);
  state.counters["lines"] = double(lines.size());
}

void BM_PairTestFloor(benchmark::State &state) {
  Field field;
  placeCircles(field, state.range(0));
  std::vector<float> x, y, r;
  for (const Circle *c : field.table()) {
    x.push_back(c->x);
    y.push_back(c->y);
    r.push_back(c->radius);
  }
  for (auto _ : state) {
    int crossing = 0;
    for (int i = 0; i < circleCount; ++i)
      for (int j = 0; j < circleCount; ++j) {
        const float d = std::sqrt((y[i] - y[j]) * (y[i] - y[j]) +
                                  (x[i] - x[j]) * (x[i] - x[j]));
        crossing +=
            (i != j) & !(r[i] + r[j] < d) & !(d < std::fabs(r[i] - r[j]));
      }
    benchmark::DoNotOptimize(crossing);
  }
  perTickAndPair(state);
}

void atPoints(benchmark::internal::Benchmark *b) {
  for (long p : points)
    b->Arg(p);
}
} // namespace

BENCHMARK(BM_ChordPass)->Apply(atPoints);
BENCHMARK(BM_PairTestFloor)->Apply(atPoints);
BENCHMARK_MAIN();
