#!/usr/bin/env bash
# A headless run of a cart that downloads nothing never maps libcurl: the
# library and the dozens it brings are loaded when the first transfer starts.
set -u
prog=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
printf 'zorbel cartridge // x\nversion 27\n__lua__\nprinth("ran")\n' >"$home/quiet.zb"
out=$(HOME=$home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy LD_DEBUG=files \
    LD_DEBUG_OUTPUT="$home/loader" timeout 60 "$prog" -x "$home/quiet.zb" 2>/dev/null)
status=$?
if [ $status != 0 ] || ! grep -q '^ran$' <<<"$out"; then
    echo "the run failed (status $status): $out"
    exit 1
fi
if ! ls "$home"/loader.* >/dev/null 2>&1; then
    echo "the loader wrote no record"
    exit 1
fi
if grep -h 'file=libcurl' "$home"/loader.*; then
    echo "libcurl was loaded"
    exit 1
fi
exit 0
