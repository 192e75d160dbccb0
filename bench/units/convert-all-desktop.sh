#!/usr/bin/env bash
# "Convert all patches to 2.10" as a user sees it: the real program on a
# virtual display under a window manager (Xvfb and openbox), the button clicked
# with the mouse, against kestrum-convert on a fresh copy of the same folder,
# alternating the two in each round.
#
#   bench/units/convert-all-desktop.sh [BUILD_DIR] [PATCH_COUNT] [ROUNDS]
#
# BUILD_DIR defaults to build/ of this checkout; it must hold bin/Kestrum and
# bin/kestrum-convert. PATCH_COUNT defaults to 20000 patches of about 4 KB,
# ROUNDS to 3. Needs: apt-get install -y xvfb xdotool x11-utils openbox.
#
# Prints for every run the wall time and the CPU time (of Kestrum alone, and of
# the display server and window manager beside it), then the ratio of the
# totals and the median of the rounds' ratios (goal: at most 1.5).
#
# How the window's run is timed, without any hook in the program: the clock
# starts as the click is sent. The program opens on the folder (Kestrum DIR)
# with settings that fix the window's bounds and column widths, so that the
# button's place in the window is known; a click that does not start a run is
# reported. The run has ended when the caption names the last file and that
# file holds its converted content: the caption follows the file in hand, and
# the last file is written in the run's last durable group, after which only
# its folder's sync and the drawing of the result line remain.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
count=${2:-20000}
rounds=${3:-3}
kestrum=$build/bin/Kestrum
convert=$build/bin/kestrum-convert
for program in "$kestrum" "$convert"; do
    [[ -x $program ]] || { echo "missing $program (build it first)" >&2; exit 2; }
done
for tool in Xvfb openbox xdotool xprop; do
    command -v "$tool" > /dev/null ||
        { echo "missing $tool: apt-get install -y xvfb xdotool x11-utils openbox" >&2; exit 2; }
done
source "$here/../common/bench.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/kestrum-desktop.XXXXXX")
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2> /dev/null || true
    done
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------- the desktop

# Xvfb picks a free display and writes its number to the descriptor.
mkfifo "$work/display"
exec {displayfd}<> "$work/display"
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
pids+=("$xvfb")
read -r -t 10 -u "$displayfd" number || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$number
openbox > "$work/openbox.log" 2>&1 &
openbox=$!
pids+=("$openbox")
for (( i = 0; i < 100; i++ )); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q 'window id' && break
    sleep 0.1
done

# The program runs from a folder of its own, whose settings file places the
# window and its columns; its other settings and any recovery copies stay there.
mkdir -p "$work/bin" "$work/config" "$work/state"
cp "$kestrum" "$work/bin/Kestrum"
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
write_settings() {
    printf '[Settings]\r\nLeft=40\r\nTop=40\r\nWidth=900\r\nHeight=600\r\nLeftPanel=169\r\nMidPanel=184\r\n' \
        > "$work/bin/Kestrum.INI"
}
# The button "Convert all patches to 2.10" in the window: the right column
# begins after the two columns and their 3-pixel splitters; the button is 8
# pixels into it, 241 wide, 144 below the command bar of 27.
button_x=$(( 169 + 3 + 184 + 3 + 8 + 120 ))
button_y=$(( 27 + 144 + 14 ))

# User and system CPU time of a process so far, in clock ticks.
cpu_ticks() {
    local stat
    read -r stat < "/proc/$1/stat"
    stat=${stat##*) }
    local fields=($stat)
    echo $(( fields[11] + fields[12] ))
}
ticks=$(getconf CLK_TCK)

# Waits until a process has used no CPU for half a second (the folder listed).
wait_idle() {
    local pid=$1 before after quiet=0
    before=$(cpu_ticks "$pid")
    while (( quiet < 5 )); do
        sleep 0.1
        after=$(cpu_ticks "$pid")
        if (( after == before )); then (( quiet += 1 )); else quiet=0; fi
        before=$after
    done
}

# Prints "WALL CPU DISPLAY_CPU" in seconds for the window converting COPY.
timed_window() {
    local copy=$1
    local last
    last=$copy/$(ls "$copy" | tail -n 1)
    write_settings
    "$work/bin/Kestrum" "$copy" > "$work/kestrum.log" 2>&1 &
    local pid=$!
    local window
    window=$(timeout 60 xdotool search --sync --onlyvisible --pid "$pid" --name '^Kestrum' | head -n 1)
    [[ -n $window ]] || { echo "the window did not open" >&2; kill "$pid"; return 1; }
    wait_idle "$pid"

    # The caption's changes, as the window manager sees them.
    local spy=$work/spy
    rm -f "$spy"
    mkfifo "$spy"
    xprop -spy -id "$window" _NET_WM_NAME > "$spy" &
    local spier=$!
    exec {names}< "$spy"
    local line
    read -r -t 10 -u "$names" line # the caption as it stands

    local k0 x0 start
    k0=$(cpu_ticks "$pid")
    x0=$(( $(cpu_ticks "$xvfb") + $(cpu_ticks "$openbox") ))
    start=$EPOCHREALTIME
    xdotool mousemove --window "$window" "$button_x" "$button_y" click 1
    read -r -t 10 -u "$names" line ||
        { echo "the click did not start Convert all (caption unchanged)" >&2; kill "$pid" "$spier"; return 1; }
    while [[ $line != *"| $last\"" ]]; do
        read -r -t 600 -u "$names" line || { echo "the run did not end" >&2; return 1; }
    done
    local content=
    while [[ $content != *'Version=Nord Modular patch 2.10'* ]]; do
        IFS= read -r -d '' content < "$last" || true
    done
    local end=$EPOCHREALTIME
    local k1 x1
    k1=$(cpu_ticks "$pid")
    x1=$(( $(cpu_ticks "$xvfb") + $(cpu_ticks "$openbox") ))

    kill "$spier" 2> /dev/null || true
    exec {names}<&-
    kill -TERM "$pid"
    wait "$pid" 2> /dev/null || true
    wait "$spier" 2> /dev/null || true
    awk -v s="$start" -v e="$end" -v k=$(( k1 - k0 )) -v x=$(( x1 - x0 )) -v t="$ticks" \
        'BEGIN { printf "%.3f %.3f %.3f\n", e - s, k / t, x / t }'
}

# Prints "WALL CPU" in seconds for kestrum-convert on COPY.
timed_cli() {
    local TIMEFORMAT='%3R %3U %3S'
    local times
    times=$( { time "$convert" --quiet "$1" > /dev/null; } 2>&1 )
    awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }' <<< "$times"
}

fresh_copy() {
    rm -rf "$work/run"
    cp -r "$work/template" "$work/run"
    sync
}

# Every patch of the copy was converted.
check_converted() {
    local left
    left=$(grep -L -r --include='*.pch' 'Version=Nord Modular patch 2.10' "$work/run" | wc -l)
    (( left == 0 )) || { echo "$1 left $left patches unconverted" >&2; exit 1; }
}

run_window() {
    fresh_copy
    timed_window "$work/run"
    check_converted "the window"
}

run_cli() {
    fresh_copy
    timed_cli "$work/run"
    check_converted "kestrum-convert"
}

# ---------------------------------------------------------------- the rounds

echo "Generating $count patches ..."
generate_patches "$count" "$work/template" 4000
echo "patch size: $(stat -c %s "$work/template/patch00000.pch") bytes; display $DISPLAY with openbox"

results=()
for (( round = 1; round <= rounds; round++ )); do
    if (( round % 2 )); then
        w=$(run_window)
        c=$(run_cli)
    else
        c=$(run_cli)
        w=$(run_window)
    fi
    results+=("$w $c")
    awk -v r="$round" -v w="$w" -v c="$c" 'BEGIN {
        split(w, ww, " "); split(c, cc, " ")
        printf "round %d: window %7.3f s (cpu %6.3f s, display and window manager %6.3f s)   kestrum-convert %7.3f s (cpu %6.3f s)\n", r, ww[1], ww[2], ww[3], cc[1], cc[2]
    }'
done
printf '%s\n' "${results[@]}" | awk "$median_awk"'
    { ww += $1; wc += $2; wx += $3; cw += $4; cc += $5; n++
      wall[n] = $1 / $4; cpu[n] = $2 / $5; all[n] = ($2 + $3) / $5 }
    END {
        printf "ratio window / kestrum-convert (goal: at most 1.5):\n"
        printf "  totals:           wall %.3f, cpu %.3f, cpu with display and window manager %.3f\n", ww / cw, wc / cc, (wc + wx) / cc
        printf "  median of rounds: wall %.3f, cpu %.3f, cpu with display and window manager %.3f\n", median(wall, n), median(cpu, n), median(all, n)
    }'
