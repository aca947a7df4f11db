#!/usr/bin/env bash
# Installs the packages the build and the tests need, quietly when all are present.
# Sourced by run.sh and test.sh; expects to run as root on Debian 12.
set -euo pipefail

ZORBEL_PACKAGES=(
    cmake ninja-build g++ pkg-config
    libsdl2-dev liblz4-dev libgif-dev liblodepng-dev
    libcurl4-openssl-dev libminizip-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
)
ZORBEL_TEST_PACKAGES=(lua5.2 xvfb xauth xdotool locales unzip valgrind)

# A stamp in the build folder records the list last found complete, so that
# a run with nothing new to install asks dpkg nothing.
ZORBEL_DEPS_STAMP=${ZORBEL_DEPS_STAMP:-build/.packages}

zorbel_install_packages() {
    local want="$*"
    if [ -f "$ZORBEL_DEPS_STAMP" ] && [ "$(cat "$ZORBEL_DEPS_STAMP")" = "$want" ]; then
        return 0
    fi
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "installing: ${missing[*]}"
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        export DEBIAN_FRONTEND=noninteractive
        $sudo apt-get update -q >/dev/null
        $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
    fi
    mkdir -p "$(dirname "$ZORBEL_DEPS_STAMP")"
    echo "$want" >"$ZORBEL_DEPS_STAMP"
}
