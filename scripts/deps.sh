#!/usr/bin/env bash
# Installs the packages the build and the tests need, quietly when all are present.
# Sourced by run.sh and test.sh; expects to run as root on Debian 12.
set -euo pipefail

ZORBEL_PACKAGES=(
    cmake ninja-build g++ pkg-config
    libsdl2-dev liblz4-dev libgif-dev liblodepng-dev libb64-dev
    libcurl4-openssl-dev libminizip-dev zlib1g-dev
    libgtest-dev libgmock-dev libbenchmark-dev
)
ZORBEL_TEST_PACKAGES=(lua5.2 xvfb xauth locales unzip)

zorbel_install_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
            missing+=("$p")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q >/dev/null
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
}
