#!/usr/bin/env bash
# Plays a cart file in a built player: what scripts/run.sh CART does once the
# player is built, and what the tests run to play a cart the same way.
# Usage: scripts/play.sh PROGRAM PODTOOL FOLDER CART [switches...]
# PROGRAM is the player, PODTOOL the bundle packer; FOLDER gets a copy of the
# player beside a bundle without a head cart, so that the player runs the
# cart named on its command line (-run) after the boot, whatever its size.
# The cart goes by its full path: ctrl-r then reloads the file being edited,
# wherever the player runs.
set -euo pipefail
if [ $# -lt 4 ]; then
    echo "usage: scripts/play.sh PROGRAM PODTOOL FOLDER CART [switches...]" >&2
    exit 2
fi
program=$1 podtool=$2 folder=$3 cart=$4
shift 4
root=$(cd "$(dirname "$0")/.." && pwd)
if [ ! -f "$cart" ]; then
    echo "play.sh: no cart file $cart" >&2
    exit 1
fi
cart=$(realpath -- "$cart")
# Refused before the window opens, with the reason the player would give.
"$podtool" check "$cart"
mkdir -p "$folder"
# The player reads data.pod from its own folder (the real file, not a link).
if [ ! "$folder/zorbel" -ef "$program" ]; then
    ln -f "$program" "$folder/zorbel" 2>/dev/null || cp -f "$program" "$folder/zorbel"
fi
"$podtool" build "$root/assets/data.desc" "$folder/data.pod" --no-head
exec "$folder/zorbel" -run "$cart" "$@"
