#!/usr/bin/env bash
# Converting an archive: kestrum-convert, which makes every rewrite durable,
# against the floor of a safe rewrite that makes none durable (read each file,
# write a temporary beside it, rename it over), on fresh copies of the same
# generated patches, alternating the two in one run.
#
#   bench/core/batch.sh [BUILD_DIR] [PATCH_COUNT] [ROUNDS]
#
# BUILD_DIR defaults to build/ of this checkout; it must hold bin/kestrum-convert
# and bench/kestrum-rewrite-floor. Prints the time of every run, the ratio of
# the totals (goal: at most 1.3), beside it the ratio of a floor that syncs
# every file on its own (what grouping the syncs saves), and the peak memory of
# kestrum-convert over batches of different sizes (it must not grow with the
# number of files).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
count=${2:-10000}
rounds=${3:-5}
convert=$build/bin/kestrum-convert
floor=$build/bench/kestrum-rewrite-floor
for program in "$convert" "$floor"; do
    [[ -x $program ]] || { echo "missing $program (build it first)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrum-batch.XXXXXX")
trap 'rm -rf "$work"' EXIT

# N patches of about 8 KB in DIR, each an old patch that needs converting.
source "$here/../common/bench.sh"
generate() {
    generate_patches "$1" "$2" 8000
}

# Runs COMMAND... on a fresh copy of the template; prints "WALL CPU" (timed).
timed_on_copy() {
    local copy=$work/run
    rm -rf "$copy"
    cp -r "$work/template" "$copy"
    sync
    timed "$@" "$copy"
}

echo "Generating $count patches ..."
generate "$count" "$work/template"
echo "patch size: $(stat -c %s "$work/template/patch00000.pch") bytes"

results=()
for (( round = 1; round <= rounds; round++ )); do
    if (( round % 2 )); then
        c=$(timed_on_copy "$convert" --quiet)
        f=$(timed_on_copy "$floor")
    else
        f=$(timed_on_copy "$floor")
        c=$(timed_on_copy "$convert" --quiet)
    fi
    results+=("$c $f")
    awk -v r="$round" -v c="$c" -v f="$f" 'BEGIN {
        split(c, cc, " "); split(f, ff, " ")
        printf "round %d: kestrum-convert %7.3f s (cpu %6.3f s)   floor %7.3f s (cpu %6.3f s)\n", r, cc[1], cc[2], ff[1], ff[2]
    }'
done
# The median of the rounds' ratios, beside the ratio of the totals.
printf '%s\n' "${results[@]}" | awk "$median_awk"'
    { cw += $1; cc += $2; fw += $3; fc += $4; n++; wall[n] = $1 / $3; cpu[n] = $2 / $4 }
    END {
        printf "ratio kestrum-convert (durable) / floor (not durable) (goal: at most 1.3):\n"
        printf "  totals:           wall %.3f, cpu %.3f\n", cw / fw, cc / fc
        printf "  median of rounds: wall %.3f, cpu %.3f\n", median(wall, n), median(cpu, n)
    }'

# The floor that makes each file durable on its own, once, against the median
# of the rounds above (one slowed round moves it least).
each=$(timed_on_copy "$floor" --sync-each)
printf '%s\n' "${results[@]}" | awk -v e="$each" "$median_awk"'
    { n++; floor[n] = $3 }
    END {
        split(e, ee, " ")
        f = median(floor, n)
        printf "floor syncing every file on its own: %.3f s, %.2f times the median floor\n", ee[1], ee[1] / f
    }'

# Check the work was real: every copy converted.
rm -rf "$work/run"
cp -r "$work/template" "$work/run"
summary=$("$convert" "$work/run" 2>&1 > /dev/null)
echo "last run: $summary"

if [[ -x /usr/bin/time ]]; then
    for n in 100 $count; do
        rm -rf "$work/mem"
        generate "$n" "$work/mem"
        kb=$(/usr/bin/time -f %M "$convert" --quiet "$work/mem" 2>&1 > /dev/null | tail -1)
        echo "peak memory over $n patches: $kb KB"
    done
fi
