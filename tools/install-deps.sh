#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the ground station need.
# Skips what is already installed; runs as root or through sudo. (The private headers of Qt
# Location come from Debian's source package of the installed version, fetched by CMake at
# configure time as the building user: see cmake/QtLocationPrivate.cmake.)
set -euo pipefail

if [ ! -r /etc/debian_version ] || ! command -v apt-get >/dev/null 2>&1; then
    echo "install-deps: this script supports Debian (12 or later) only; install the packages listed in it by hand." >&2
    exit 1
fi

PACKAGES=(
    build-essential cmake ninja-build ccache pkg-config python3 git
    qtbase5-dev qtbase5-dev-tools qtbase5-private-dev qtdeclarative5-dev qtdeclarative5-private-dev qtdeclarative5-dev-tools qtquickcontrols2-5-dev
    qtlocation5-dev qtpositioning5-dev libqt5serialport5-dev libqt5svg5-dev
    qtmultimedia5-dev libqt5texttospeech5-dev qtspeech5-flite-plugin libqt5charts5-dev libqt5sql5-sqlite
    libqt5opengl5-dev qttools5-dev qttools5-dev-tools
    qml-module-qtquick2 qml-module-qtquick-controls2 qml-module-qtquick-window2
    qml-module-qtquick-layouts qml-module-qtquick-dialogs qml-module-qtqml-models2
    qml-module-qtlocation qml-module-qtpositioning qml-module-qttest
    qml-module-qt-labs-settings qml-module-qtquick-templates2 qml-module-qtquick-shapes qml-module-qtcharts
    qml-module-qtmultimedia
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstrtspserver-1.0-dev
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-plugins-ugly
    gstreamer1.0-gl gstreamer1.0-qt5 gstreamer1.0-libav
    fonts-open-sans fonts-nanum
    libsdl2-dev zlib1g-dev liblzma-dev nlohmann-json3-dev libshp-dev libgeographiclib-dev
    qtkeychain-qt5-dev libexiv2-dev exiv2
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth libgl1-mesa-dri xz-utils gzip socat iproute2 debian-archive-keyring openssl
    avahi-daemon avahi-utils dbus
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
        SUDO="sudo"
    else
        echo "install-deps: need root (or sudo) to install: ${missing[*]}" >&2
        exit 1
    fi
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
