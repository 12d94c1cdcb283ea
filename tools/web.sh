#!/usr/bin/env bash
# Builds the web page with Debian's emscripten into build-web/page/: one
# self-contained orbelane.html. Installs emscripten if it is missing. Options
# go to cmake (tools/test.sh passes -DORBELANE_WERROR=ON).
set -euo pipefail
cd "$(dirname "$0")/.."
. tools/common.sh
need_packages "${WEB_BUILD_PACKAGES[@]}"
# Debian's emcc runs its JavaScript tools under node with the modules it
# needs in Debian's own folder, which not every node build looks in.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build build-web -j"$(nproc)"
echo "The page: build-web/page/orbelane.html"
