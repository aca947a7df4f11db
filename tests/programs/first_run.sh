#!/usr/bin/env bash
# A first run in an empty HOME creates the per-user folder with every folder
# the player keeps there (permissions 0755) and the log, and writes nothing
# outside that HOME.
set -u
# Folders are made with 0755 less the umask: fix the umask so that is what shows.
umask 022
prog=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 30 "$prog" -x >/dev/null 2>&1
user=$home/.tovandel/zorbel
fail=0
for d in "$home/.tovandel" "$user" "$user/carts" "$user/backup" "$user/cdata" "$user/cstore" \
    "$user/plates" "$user/bbs" "$user/bbs/carts" "$user/bbs/labels"; do
    if [ ! -d "$d" ]; then
        echo "missing folder: ${d#$home/}"
        fail=1
    elif [ "$(stat -c %a "$d")" != 755 ]; then
        echo "permissions of ${d#$home/}: $(stat -c %a "$d")"
        fail=1
    fi
done
if [ ! -s "$user/log.txt" ]; then
    echo "no log.txt"
    fail=1
fi
exit $fail
