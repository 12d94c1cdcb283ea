#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs them all: the chord pass
# beside its arithmetic floor, then whole ticks on Mesa at three sizes, then
# a film beside its encoder alone.
# Medians of nine repetitions (three of the slower films); compare ratios
# within one run.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
need_packages "${BUILD_PACKAGES[@]}" libbenchmark-dev
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DORBELANE_TESTS=OFF \
  -DORBELANE_BENCHMARKS=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target benchmarks >/dev/null
build-bench/bench/pass_bench --benchmark_min_time=0.5 \
  --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@"
build-bench/bench/tick_bench --benchmark_repetitions=9 \
  --benchmark_report_aggregates_only=true "$@"
build-bench/bench/film_bench --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true "$@"
