#!/usr/bin/env bash
# Installs what is missing, builds the player into build/ and runs it.
# Usage: scripts/run.sh [CART] [switches...]
# With a cart, the player runs that cart after the boot (scripts/play.sh,
# from a bundle without a head cart in build/play/); without one, it boots
# the bundled launcher.
set -euo pipefail
cart=""
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    # the cart is named from the caller's folder
    cart=$(realpath -- "$1")
    shift
    if [ ! -f "$cart" ]; then
        echo "run.sh: no cart file $cart" >&2
        exit 1
    fi
fi
cd "$(dirname "$0")/.."
. scripts/deps.sh
zorbel_install_packages "${ZORBEL_PACKAGES[@]}"
# Once configured, the build itself configures again when a CMake file changes.
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DZORBEL_TESTS=OFF -DZORBEL_BENCH=OFF >/dev/null
fi
cmake --build build
if [ -z "$cart" ]; then
    exec build/zorbel "$@"
fi
exec scripts/play.sh build/zorbel build/tools/podtool build/play "$cart" "$@"
