#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through ctest.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/install-deps.sh"
build="${OSTREVANE_BUILD_DIR:-$here/build}"
OSTREVANE_BUILD_DIR="$build" bash "$here/tools/build.sh" -DOSTREVANE_BUILD_TESTS=ON
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --parallel "$(nproc)" "$@"
