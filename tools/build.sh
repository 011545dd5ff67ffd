#!/usr/bin/env bash
# Configures and builds the project into ./build (or $OSTREVANE_BUILD_DIR).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${OSTREVANE_BUILD_DIR:-$here/build}"
jobs="${OSTREVANE_JOBS:-$(nproc)}"
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
# A build folder configured from another checkout (same folder name, other sources) cannot be
# reused: start it afresh.
if [ -f "$build/CMakeCache.txt" ]; then
    configured_from=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
    if [ "$configured_from" != "$here" ]; then
        echo "build: $build was configured from ${configured_from:-another checkout}; starting it afresh"
        rm -rf "$build"
    fi
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
else
    cmake -S "$here" -B "$build" "$@" >/dev/null
fi
# A header added to an existing build folder is not always run through moc unless the
# automoc step re-runs; it is incremental per file, so forcing it costs little.
find "$build" -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build "$build" --parallel "$jobs"
