#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite through ctest.
#
# Run as root (as CI does), it installs as root and then builds and runs the tests as an
# unprivileged user, so that no test passes only because root may do anything: the user who
# called sudo, else $OSTREVANE_USER, else the user "ostrevane-test" (created when missing). When
# that user cannot read or write the checkout (a clone in root's folders), the sources are
# copied to a folder of the user's and built there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# OSTREVANE_ASAN=ON: the same run on the sanitizer build (AddressSanitizer, LeakSanitizer and
# UBSan), in build-asan unless OSTREVANE_BUILD_DIR says otherwise.
build_args=(-DOSTREVANE_BUILD_TESTS=ON)
build_name=build
if [ "${OSTREVANE_ASAN:-}" = ON ]; then
    build_args+=(-DOSTREVANE_ASAN=ON -DOSTREVANE_BUILD_BENCHMARKS=OFF)
    build_name=build-asan
fi
bash "$here/tools/install-deps.sh"

if [ "$(id -u)" -eq 0 ]; then
    # shellcheck source=tools/as-user.sh
    . "$here/tools/as-user.sh"
    user=$(ostrevane_invoking_user)
    if [ -z "$user" ]; then
        user=ostrevane-test
        if ! id -u "$user" >/dev/null 2>&1; then
            echo "run-tests: creating the unprivileged user $user to run the tests"
            useradd --create-home --shell /bin/bash "$user"
        fi
    fi
    home=$(ostrevane_home_of "$user")

    if ostrevane_run_as "$user" test -r "$here/CMakeLists.txt" -a -w "$here" -a -x "$here"; then
        source_dir="$here"
        default_build="$here/$build_name"
    else
        stage="$home/ostrevane-tests"
        source_dir="$stage/$(basename "$here")"
        default_build="$stage/$build_name"
        echo "run-tests: $user cannot use $here; building a copy in $source_dir"
        ostrevane_run_as "$user" mkdir -p "$stage"
        copy_into() {   # copy_into FROM TO: TO becomes a fresh copy of the tree FROM, the user's
            [ ! -e "$2" ] || ostrevane_run_as "$user" chmod -R u+w "$2"
            ostrevane_run_as "$user" rm -rf "$2"
            ostrevane_run_as "$user" mkdir -p "$2"
            # Copies keep their modification times, so that a later run rebuilds only what changed.
            tar -C "$1" --exclude='./build' --exclude='./build-*' -cf - . | ostrevane_run_as "$user" tar -C "$2" -xf -
            ostrevane_run_as "$user" chmod -R u+w "$2"
        }
        copy_into "$here" "$source_dir"
        # The MAVLink definitions, where the build looks for them by default: next to the copy.
        definitions="${OSTREVANE_MAVLINK_DEFINITIONS:-$here/../shared/mavlink/message_definitions/v1.0}"
        if [ -d "$definitions" ]; then
            copy_into "$definitions" "$stage/shared/mavlink/message_definitions/v1.0"
            export OSTREVANE_MAVLINK_DEFINITIONS="$stage/shared/mavlink/message_definitions/v1.0"
        fi
    fi
    build="${OSTREVANE_BUILD_DIR:-$default_build}"
    ostrevane_give_folder "$user" "$build"
    echo "run-tests: building and running the tests as $user in $build"
    # ctest's output, its closing summary included, goes to this script's output; its exit
    # status is this script's.
    ostrevane_run_as "$user" OSTREVANE_BUILD_DIR="$build" bash "$source_dir/tools/run-tests.sh" "$@"
    exit 0
fi

build="${OSTREVANE_BUILD_DIR:-$here/$build_name}"
OSTREVANE_BUILD_DIR="$build" bash "$here/tools/build.sh" "${build_args[@]}"
export QT_QPA_PLATFORM=offscreen
cd "$build"
# A test that fails is run again, up to three runs in all, so that one timing slip on a busy
# machine does not fail the whole run; a test that fails three times fails it. Every test that
# passed only on a retry is listed at the end: each is a fault to mend, not a pass.
jobs=$(nproc)
status=0
ctest --output-on-failure --parallel "$jobs" "$@" || status=$?
failed_log=Testing/Temporary/LastTestsFailed.log
if [ "$status" -ne 0 ] && [ -s "$failed_log" ]; then
    first_failures=$(sed 's/^[0-9]*://' "$failed_log" | sort)
    for run in 2 3; do
        echo "run-tests: run $run of the tests that failed: $(echo $first_failures)"
        status=0
        ctest --output-on-failure --parallel "$jobs" --rerun-failed "$@" || status=$?
        [ "$status" -ne 0 ] && [ -s "$failed_log" ] || break
    done
    still_failing=""
    [ "$status" -eq 0 ] || [ ! -s "$failed_log" ] || still_failing=$(sed 's/^[0-9]*://' "$failed_log" | sort)
    passed_on_retry=$(comm -23 <(echo "$first_failures") <(echo "$still_failing") | sed '/^$/d')
    if [ -n "$passed_on_retry" ]; then
        echo "run-tests: these tests failed their first run and passed only on a retry:"
        echo "$passed_on_retry" | sed 's/^/run-tests:   /'
    fi
    if [ -n "$still_failing" ]; then
        echo "run-tests: these tests failed all three runs:"
        echo "$still_failing" | sed 's/^/run-tests:   /'
    fi
fi
exit "$status"
