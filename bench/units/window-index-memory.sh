#!/usr/bin/env bash
# The memory of the main window with its find pane open over the archive index
# of a generated archive, against the window without it (units_index_memory_bench):
# the two alternate, each a process of its own, on the machine as it is and
# then while another process writes to the same disk.
#
#   bench/units/window-index-memory.sh [BUILD_DIR] [PATCH_COUNT] [ROUNDS]
#
# BUILD_DIR defaults to build/ of this checkout; PATCH_COUNT to 100000; ROUNDS
# to 3. Goal: with the index open at most 1.2 times without it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
count=${2:-100000}
rounds=${3:-3}
memory_program=$build/bench/units_index_memory_bench
find_program=$build/bin/kestrum-find
for program in "$memory_program" "$find_program"; do
    [[ -x $program ]] || { echo "missing $program (build it first)" >&2; exit 2; }
done
source "$here/../common/bench.sh"

work=$(mktemp -d "$build/kestrum-window-memory.XXXXXX")
trap 'stop_disk_writer; rm -rf "$work"' EXIT
archive=$work/archive
echo "Generating $count patches ..."
generate_archive "$count" "$archive"
export XDG_CACHE_HOME=$work/cache
echo "Indexing them with kestrum-find ..."
"$find_program" --root "$archive" no-patch-is-named-so > /dev/null

measure() {
    local label=$1 r with without lines=()
    echo
    echo "== $label"
    for (( r = 1; r <= rounds; r++ )); do
        if (( r % 2 )); then
            without=$("$memory_program" without "$archive/folder000" 2>/dev/null)
            with=$("$memory_program" with "$archive/folder000" 2>/dev/null)
        else
            with=$("$memory_program" with "$archive/folder000" 2>/dev/null)
            without=$("$memory_program" without "$archive/folder000" 2>/dev/null)
        fi
        lines+=("$with $without")
        awk -v r="$r" -v w="$with" -v o="$without" 'BEGIN {
            printf "round %d: without the index %d KB, with the find pane open %d KB: %.3f\n", r, o, w, w / o }'
    done
    printf '%s\n' "${lines[@]}" | awk "$median_awk"'
        { n++; ratio[n] = $1 / $2 }
        END { printf "with / without, median of rounds: %.3f (goal: at most 1.2)\n", median(ratio, n) }'
}

measure "the machine as it is (load: $(cut -d' ' -f1-3 /proc/loadavg))"
start_disk_writer "$work"
measure "while dd writes 200 MB with fsync to the same disk, again and again (load: $(cut -d' ' -f1-3 /proc/loadavg))"
stop_disk_writer
