#!/usr/bin/env bash
# Installs what is missing, builds, and starts the ground station.
#
# Run through sudo from a user's checkout, it installs as root and then builds and starts the
# program as the user who called sudo, so that the build folder and the program's settings
# and logs stay that user's.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/tools/install-deps.sh"
build="${OSTREVANE_BUILD_DIR:-$here/build}"

if [ "$(id -u)" -eq 0 ]; then
    # shellcheck source=tools/as-user.sh
    . "$here/tools/as-user.sh"
    user=$(ostrevane_invoking_user)
    if [ -n "$user" ]; then
        ostrevane_give_folder "$user" "$build"
        ostrevane_run_as "$user" OSTREVANE_BUILD_DIR="$build" bash "$here/tools/build.sh" -DOSTREVANE_BUILD_TESTS=OFF
        exec runuser -u "$user" -- env HOME="$(ostrevane_home_of "$user")" USER="$user" LOGNAME="$user" \
            "$build/src/Ostrevane" "$@"
    fi
fi

OSTREVANE_BUILD_DIR="$build" bash "$here/tools/build.sh" -DOSTREVANE_BUILD_TESTS=OFF
exec "$build/src/Ostrevane" "$@"
