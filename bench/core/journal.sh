#!/usr/bin/env bash
# What keeping every run for undo costs: the durable batch of a conversion run
# (the one kestrum-convert makes) over fresh copies of the same generated
# patches, with its undo journal and without, in turn in every round; the
# journal on the same file system as the patches (XDG_STATE_HOME in the work
# folder). Goal: the journal adds at most 5%. Then the undo of a journaled run
# (kestrum-convert --undo) against the run itself; goal: at most its time.
#
#   bench/core/journal.sh [--with-writer] [BUILD_DIR] [PATCH_COUNT] [ROUNDS]
#
# --with-writer measures while another process writes to the same disk (dd of
# 200 MB with conv=fsync, again and again). BUILD_DIR defaults to build/ of
# this checkout; it must hold bin/kestrum-convert and bench/kestrum-run-bench.
# The work folder is under $TMPDIR (or /tmp): point TMPDIR at the disk to
# measure.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source "$here/../common/bench.sh"
parse_bench_arguments "$@"
convert=$build/bin/kestrum-convert
run=$build/bench/kestrum-run-bench
require_programs "$convert" "$run"
make_work_folder kestrum-journal
export XDG_STATE_HOME=$work/state
mkdir -p "$XDG_STATE_HOME"

prepare_template

results=()
for (( round = 1; round <= rounds; round++ )); do
    with= without= undo=
    for (( i = 0; i < 2; i++ )); do
        fresh_copy
        if (( (round + i) % 2 == 0 )); then
            with=$(timed "$run" "$work/run")
            sync
            undo=$(timed "$convert" --undo --quiet)
        else
            without=$(timed "$run" --no-journal "$work/run")
        fi
    done
    results+=("$with $without $undo")
    awk -v r="$round" -v a="$with" -v b="$without" -v u="$undo" 'BEGIN {
        split(a, aa, " "); split(b, bb, " "); split(u, uu, " ")
        printf "round %d: with journal %7.3f s (cpu %6.3f s)   without %7.3f s (cpu %6.3f s)   undo %7.3f s (cpu %6.3f s)\n", r, aa[1], aa[2], bb[1], bb[2], uu[1], uu[2]
    }'
done
stop_disk_writer
printf '%s\n' "${results[@]}" | awk "$median_awk"'
    { aw += $1; ac += $2; bw += $3; bc += $4; uw += $5; n++
      cost[n] = $1 / $3; undo[n] = $5 / $1 }
    END {
        printf "ratio with journal / without (goal: at most 1.05):\n"
        printf "  totals: wall %.3f, cpu %.3f; median of rounds: wall %.3f\n", aw / bw, ac / bc, median(cost, n)
        printf "ratio undo / the run it undoes (goal: at most 1):\n"
        printf "  totals: wall %.3f; median of rounds: wall %.3f\n", uw / aw, median(undo, n)
    }'
echo "runs kept for undo at the end: $("$convert" --list-runs | wc -l)"
