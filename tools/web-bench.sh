#!/usr/bin/env bash
# The web page's benchmark, in one run: the native off-screen tick on Mesa
# (BM_TickWithMesa at 1024 x 768), then in Chromium on the same Mesa the
# page's tick and the same loop in plain JavaScript on Canvas2D, the time to
# the first tick and the page's size. Compare ratios within one run.
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
need_packages "${BUILD_PACKAGES[@]}" "${WEB_PACKAGES[@]}" libbenchmark-dev
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DORBELANE_TESTS=OFF \
  -DORBELANE_BENCHMARKS=ON >/dev/null
cmake --build build-bench -j"$(nproc)" --target tick_bench >/dev/null
bash tools/web.sh >/dev/null
build-bench/bench/tick_bench --benchmark_filter='BM_TickWithMesa/1024/768' \
  --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
python3 bench/web/run.py --build build-web "$@"
