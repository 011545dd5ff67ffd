#!/usr/bin/env bash
# Configures and builds the project into ./build (or $OSTREVANE_BUILD_DIR).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${OSTREVANE_BUILD_DIR:-$here/build}"
jobs="${OSTREVANE_JOBS:-$(nproc)}"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
else
    cmake -S "$here" -B "$build" "$@" >/dev/null
fi
cmake --build "$build" --parallel "$jobs"
