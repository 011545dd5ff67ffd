#!/usr/bin/env bash
# Installs what is missing, builds, and starts the ground station.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/install-deps.sh"
OSTREVANE_BUILD_DIR="${OSTREVANE_BUILD_DIR:-$here/build}" bash "$here/tools/build.sh" -DOSTREVANE_BUILD_TESTS=OFF
exec "${OSTREVANE_BUILD_DIR:-$here/build}/src/Ostrevane" "$@"
