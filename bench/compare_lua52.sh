#!/usr/bin/env bash
# The interpreter against the stock lua5.2, like with like: both run as
# whole processes (start-up and compilation included), the engine through
# the zvm tool. For each workload prints the instructions each executes
# (callgrind), their ratio, and the best wall time of RUNS interleaved runs
# each. Figures only; nothing here passes or fails on a number.
#
#   bench/compare_lua52.sh [ZVM] [WORKLOAD_DIR] [RUNS]
#
# ZVM defaults to build-perf/zvm: configure that tree as Release so the
# figures mean something.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
zvm="${1:-$here/../build-perf/zvm}"
dir="${2:-$here/vm}"
runs="${3:-5}"
prelude="cocreate=coroutine.create coresume=coroutine.resume costatus=coroutine.status \
yield=coroutine.yield sub=string.sub pack=table.pack unpack=table.unpack \
printh=function(s) io.write(tostring(s),'\n') end"

for tool in valgrind lua5.2; do
    command -v "$tool" >/dev/null || { echo "compare_lua52: $tool is not installed" >&2; exit 1; }
done
[ -x "$zvm" ] || { echo "compare_lua52: no zvm at $zvm" >&2; exit 1; }

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# instructions one command executes, from callgrind's summary line
instructions() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" \
        >/dev/null 2>"$tmp/cg" || { echo "?"; return; }
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$tmp/cg"
}

# wall seconds of one run
seconds() {
    local t0 t1
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "?"; return; }
    t1=$(date +%s.%N)
    echo "$t1 - $t0" | bc -l
}

best() { printf '%s\n' "$@" | grep -v '?' | sort -g | head -1; }

printf '%-20s %14s %14s %6s %9s %9s %6s\n' workload engine_instr lua52_instr ratio engine_s lua52_s ratio
logsum=0
count=0
for f in "$dir"/*.lua; do
    name="$(basename "$f" .lua)"
    "$zvm" "$f" >"$tmp/e.out" 2>&1 || true
    lua5.2 -e "$prelude" "$f" >"$tmp/s.out" 2>&1 || true
    if ! cmp -s "$tmp/e.out" "$tmp/s.out"; then
        echo "$name: the two print different results; skipped" >&2
        continue
    fi
    ei=$(instructions "$zvm" "$f")
    si=$(instructions lua5.2 -e "$prelude" "$f")
    et=()
    st=()
    for ((i = 0; i < runs; i++)); do
        et+=("$(seconds "$zvm" "$f")")
        st+=("$(seconds lua5.2 -e "$prelude" "$f")")
    done
    eb=$(best "${et[@]}")
    sb=$(best "${st[@]}")
    ratio=$(echo "$ei / $si" | bc -l)
    tratio=$(echo "$eb / $sb" | bc -l)
    printf '%-20s %14s %14s %6.3f %9.4f %9.4f %6.3f\n' "$name" "$ei" "$si" "$ratio" "$eb" "$sb" "$tratio"
    logsum=$(echo "$logsum + l($ratio)" | bc -l)
    count=$((count + 1))
done
if [ "$count" -gt 0 ]; then
    printf '%-20s %14s %14s %6.3f\n' "geomean" "" "" "$(echo "e($logsum / $count)" | bc -l)"
fi
