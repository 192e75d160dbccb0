#!/usr/bin/env bash
# Converting an archive: kestrum-convert, which makes every rewrite durable,
# against two floors that convert nothing, on fresh copies of the same
# generated patches, the three in turn in every round:
#   - the durable floor: read each file, write a temporary beside it, and make
#     the files durable 128 at a time the way git's core.fsyncMethod=batch
#     does (writeout started per file, waited for, one fdatasync, renames, one
#     folder sync); goal: kestrum-convert at most 1.15 times it;
#   - the floor that makes nothing durable (read, write a temporary, rename);
#     goal on a quiet disk: kestrum-convert at most 1.3 times it.
#
#   bench/core/batch.sh [--with-writer] [BUILD_DIR] [PATCH_COUNT] [ROUNDS]
#
# --with-writer measures while another process writes to the same disk (dd of
# 200 MB with conv=fsync, again and again), as a backup or a download would.
# BUILD_DIR defaults to build/ of this checkout; it must hold bin/kestrum-convert
# and bench/kestrum-rewrite-floor. Prints the time of every run, the ratios of
# the totals and the medians of the rounds' ratios, beside them the ratio of a
# floor that syncs every file on its own (what grouping the syncs saves), and
# the peak memory of kestrum-convert over batches of different sizes (it must
# not grow with the number of files). The work folder is under $TMPDIR (or
# /tmp): point TMPDIR at the disk to measure.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common/bench.sh"
parse_bench_arguments "$@"
convert=$build/bin/kestrum-convert
floor=$build/bench/kestrum-rewrite-floor
require_programs "$convert" "$floor"
make_work_folder kestrum-batch
# kestrum-convert keeps each run for undo; the journal lives on the measured
# disk, as it does for a user whose archive is in the home folder.
export XDG_STATE_HOME=$work/state
mkdir -p "$XDG_STATE_HOME"

# N patches of about 8 KB in DIR, each an old patch that needs converting.
generate() {
    generate_patches "$1" "$2" 8000
}

# Runs COMMAND... on a fresh copy of the template; prints "WALL CPU" (timed).
timed_on_copy() {
    fresh_copy
    timed "$@" "$work/run"
}

prepare_template

# One run of each, in an order that turns with the round.
results=()
for (( round = 1; round <= rounds; round++ )); do
    c= b= f=
    for (( i = 0; i < 3; i++ )); do
        case $(( (round + i) % 3 )) in
            0) c=$(timed_on_copy "$convert" --quiet) ;;
            1) b=$(timed_on_copy "$floor" --batch) ;;
            2) f=$(timed_on_copy "$floor") ;;
        esac
    done
    results+=("$c $b $f")
    awk -v r="$round" -v c="$c" -v b="$b" -v f="$f" 'BEGIN {
        split(c, cc, " "); split(b, bb, " "); split(f, ff, " ")
        printf "round %d: kestrum-convert %7.3f s (cpu %6.3f s)   durable floor %7.3f s (cpu %6.3f s)   floor %7.3f s (cpu %6.3f s)\n", r, cc[1], cc[2], bb[1], bb[2], ff[1], ff[2]
    }'
done
printf '%s\n' "${results[@]}" | awk "$median_awk"'
    { cw += $1; cc += $2; bw += $3; bc += $4; fw += $5; fc += $6; n++
      durable[n] = $1 / $3; plain[n] = $1 / $5 }
    END {
        printf "ratio kestrum-convert / durable floor, git'"'"'s batch way (goal: at most 1.15):\n"
        printf "  totals: wall %.3f, cpu %.3f; median of rounds: wall %.3f\n", cw / bw, cc / bc, median(durable, n)
        printf "ratio kestrum-convert / floor that makes nothing durable (goal on a quiet disk: at most 1.3):\n"
        printf "  totals: wall %.3f, cpu %.3f; median of rounds: wall %.3f\n", cw / fw, cc / fc, median(plain, n)
    }'

# The floor that makes each file durable on its own, once, against the median
# of the durable floor above (one slowed round moves it least).
each=$(timed_on_copy "$floor" --sync-each)
printf '%s\n' "${results[@]}" | awk -v e="$each" "$median_awk"'
    { n++; floor[n] = $3 }
    END {
        split(e, ee, " ")
        f = median(floor, n)
        printf "floor syncing every file on its own: %.3f s, %.2f times the median durable floor\n", ee[1], ee[1] / f
    }'
stop_disk_writer

# Check the work was real: every copy converted.
rm -rf "$work/run"
cp -r "$work/template" "$work/run"
summary=$("$convert" "$work/run" 2>&1 > /dev/null)
echo "last run: $summary"

if [[ -x /usr/bin/time ]]; then
    # Room for the batches on a small disk: the runs kept for undo go first.
    rm -rf "$work/run" "${XDG_STATE_HOME:?}"/*
    for n in 100 $count; do
        rm -rf "$work/mem"
        generate "$n" "$work/mem"
        kb=$(/usr/bin/time -f %M "$convert" --quiet "$work/mem" 2>&1 > /dev/null | tail -1)
        echo "peak memory over $n patches: $kb KB"
    done
fi
