#!/usr/bin/env bash
# The archive index against its goals, on a generated archive of patches
# (generate_archive of bench/common/bench.sh), measured twice in one run: on
# the machine as it is, then while another process writes to the same disk
# (a dd loop with conv=fsync, as a backup or a download would).
#
#   bench/platform/archive-index.sh [BUILD_DIR] [PATCH_COUNT] [ROUNDS]
#
# BUILD_DIR defaults to build/ of this checkout (bin/kestrum-find,
# bin/kestrum-info, bench/archive_index_bench); PATCH_COUNT to 100000; ROUNDS
# to 3. The window's memory with the index open is measured by
# bench/units/window-index-memory.sh.
#
# Goals:
#   first indexing: kestrum-find --root on an empty cache, at most 1.3 times
#     kestrum-info -r over the same files (rounds alternate the two, each
#     program reads files the page cache holds; wall and CPU time)
#   refresh of the unchanged archive: at most 1 s (Refresh() alone, and the
#     whole kestrum-find command)
#   a search: at most 50 ms at the 95th percentile (the first 1,000 found, as
#     a window shows them; every patch found, as kestrum-find prints them, is
#     given beside it)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
count=${2:-100000}
rounds=${3:-3}
find_program=$build/bin/kestrum-find
info_program=$build/bin/kestrum-info
bench_program=$build/bench/archive_index_bench
for program in "$find_program" "$info_program" "$bench_program"; do
    [[ -x $program ]] || { echo "missing $program (build it first)" >&2; exit 2; }
done

# On the disk of the build, where the dd loop writes too.
work=$(mktemp -d "$build/kestrum-archive-index.XXXXXX")
dd_pid=
stop_dd() {
    if [[ -n $dd_pid ]]; then
        kill "$dd_pid" 2>/dev/null || true
        wait "$dd_pid" 2>/dev/null || true
        dd_pid=
    fi
    rm -f "$work/dd.out"
}
trap 'stop_dd; rm -rf "$work"' EXIT

source "$here/../common/bench.sh"
archive=$work/archive
echo "Generating $count patches ..."
generate_archive "$count" "$archive"
echo "$(find "$archive" -name '*.pch' | wc -l) patches, $(du -sh "$archive" | cut -f1) in $archive"

first_indexing() {
    rm -rf "$work/cache"
    timed env XDG_CACHE_HOME="$work/cache" "$find_program" --root "$archive" no-patch-is-named-so
}

measure() {
    local label=$1 results=() r f i
    echo
    echo "== $label"
    # Both read files the page cache holds.
    "$info_program" -r "$archive" > /dev/null
    for (( r = 1; r <= rounds; r++ )); do
        if (( r % 2 )); then
            f=$(first_indexing)
            i=$(timed "$info_program" -r "$archive")
        else
            i=$(timed "$info_program" -r "$archive")
            f=$(first_indexing)
        fi
        results+=("$f $i")
        awk -v r="$r" -v f="$f" -v i="$i" 'BEGIN {
            split(f, ff, " "); split(i, ii, " ")
            printf "round %d: first indexing %7.2f s (cpu %6.2f s)   kestrum-info -r %7.2f s (cpu %6.2f s)\n", r, ff[1], ff[2], ii[1], ii[2]
        }'
    done
    printf '%s\n' "${results[@]}" | awk "$median_awk"'
        { fw += $1; fc += $2; iw += $3; ic += $4; n++; wall[n] = $1 / $3; cpu[n] = $2 / $4 }
        END {
            printf "first indexing / kestrum-info -r (goal: at most 1.3):\n"
            printf "  totals:           wall %.2f, cpu %.2f\n", fw / iw, fc / ic
            printf "  median of rounds: wall %.2f, cpu %.2f\n", median(wall, n), median(cpu, n)
        }'

    local index=$work/cache/kestrum/archive-index.sqlite
    echo "index file: $(du -h "$index" | cut -f1)"
    "$bench_program" "$index" refresh "$rounds"
    for (( r = 1; r <= rounds; r++ )); do
        timed env XDG_CACHE_HOME="$work/cache" "$find_program" no-patch-is-named-so |
            awk -v r="$r" '{ printf "whole command on the unchanged archive %d: %.2f s (cpu %.2f s)\n", r, $1, $2 }'
    done
    "$bench_program" "$index" queries 10 | grep -v '^  '
}

measure "the machine as it is (load: $(cut -d' ' -f1-3 /proc/loadavg))"

( while :; do dd if=/dev/zero of="$work/dd.out" bs=1M count=200 conv=fsync 2>/dev/null; done ) &
dd_pid=$!
measure "while dd writes 200 MB with fsync to the same disk, again and again (load: $(cut -d' ' -f1-3 /proc/loadavg))"
stop_dd
