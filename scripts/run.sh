#!/usr/bin/env bash
# Installs what is missing, builds the player into build/ and runs it.
# Usage: scripts/run.sh [cart] [switches...]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/deps.sh
zorbel_install_packages "${ZORBEL_PACKAGES[@]}"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DZORBEL_TESTS=OFF -DZORBEL_BENCH=OFF >/dev/null
cmake --build build
exec build/zorbel "$@"
