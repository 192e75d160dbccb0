#!/usr/bin/env bash
# Takes docs/screenshot.png: Kestrum's main window on a virtual X display
# (Xvfb), browsing a folder of demo patches with one of them chosen, its
# details and map shown; and docs/about.png, the About box.
# The program runs from a copy in a temporary folder, so that the settings of
# the build's own Kestrum are left alone.
#
# Usage: tools/screenshot.sh [BUILD_DIR]     (default: build; Kestrum is built first)
# The virtual display is the first free one, or number $SCREENSHOT_DISPLAY.
# Needs Debian's xvfb, xdotool and pkg-config; installs them when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
output=docs/screenshot.png
width=960
height=600

. tools/ensure-packages.sh
ensure_packages xvfb xdotool pkg-config

if [ -f "$build_dir/CMakeCache.txt" ]; then
    cmake --build "$build_dir" --target Kestrum -j"$(nproc)"
else
    tools/setup.sh "$build_dir"
fi

# A fixed folder, so that the path in the picture reads well.
work=/tmp/kestrum-screenshot
if [ -e "$work" ]; then
    echo "$work is in the way; remove it first." >&2
    exit 1
fi
mkdir "$work"
trap 'rm -rf "$work"' EXIT

# The copy, placed at the top-left corner of the display (there is no window
# manager, hence no frame).
mkdir -p "$work/app" "$work/Nord Modular/Patches"
cp "$build_dir/bin/Kestrum" "$work/app/"
printf '[Settings]\r\nTitle=Kestrum - patch convertor\r\nLeft=0\r\nTop=0\r\nWidth=%d\r\nHeight=%d\r\n' \
    "$width" "$height" > "$work/app/Kestrum.INI"

# Demo patches: our test fixtures under names a user might give them, and
# more whose header alone shows in the list.
patches="$work/Nord Modular/Patches"
fixture() { # fixture name
    cp "tests/data/patches/$1.pch" "$patches/$2.pch"
}
fixture "Music Box 2.00" "Music Box"
fixture "Sweep 3.0" "Filter Sweep"
fixture "Chained Inputs 3.0" "Stereo Chain"
fixture "Morph And Controllers 3.0" "Morph Pad"
fixture "Poly Only 3.0" "Logic Gates"
fixture "Drone 1.10" "Drone"
patch() { # name version
    printf '[Header]\r\nVersion=Nord Modular patch %s\r\n0 127 0 127 2 0 0 1 600 0 1 1 1 1 1 1 1 1 1 1 1 1 1\r\n[/Header]\r\n' \
        "$2" > "$patches/$1.pch"
}
patch "Analog Brass" 3.0
patch "Bell Pad" 2.10
patch "Deep Sub Bass" 2.00
patch "Kestrel Lead" 2.00
patch "Resonant Strings" 3.0
patch "Wind Up Toy" 2.00

# Grabs a part of the display into a PNG: file, left, top, width, height.
cat > "$work/grab.cpp" <<'EOF'
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QPixmap shot = app.primaryScreen()->grabWindow(0, atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), atoi(argv[5]));
    return shot.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
EOF
# shellcheck disable=SC2046
g++ -std=c++17 -fPIC -o "$work/grab" "$work/grab.cpp" $(pkg-config --cflags --libs Qt6Gui)

cat > "$work/session.sh" <<'EOF'
#!/usr/bin/env bash
# Runs inside xvfb-run: start the copy on the chosen patch, wait for its
# window, grab the picture, end the program the way a session end does.
set -euo pipefail
work=$1 output=$2 width=$3 height=$4
cd "$work/Nord Modular/Patches"
QT_QPA_PLATFORM=xcb "$work/app/Kestrum" "$work/Nord Modular/Patches/Music Box.pch" &
pid=$!
for _ in $(seq 1 200); do
    xdotool search --onlyvisible --name "^Kestrum" >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 1.5
"$work/grab" "$output" 0 0 "$width" "$height"
# The About box, centred on the 1024 x 768 display.
xdotool key alt+a
sleep 1
"$work/grab" "$(dirname "$output")/about.png" 194 246 636 275
xdotool key Escape
sleep 0.3
kill -TERM "$pid"
wait "$pid" || true
EOF
chmod +x "$work/session.sh"

mkdir -p docs
if [ -n "${SCREENSHOT_DISPLAY:-}" ]; then
    server=(--server-num="$SCREENSHOT_DISPLAY")
else
    server=(--auto-servernum)
fi
xvfb-run "${server[@]}" --server-args="-screen 0 1024x768x24" \
    "$work/session.sh" "$work" "$PWD/$output" "$width" "$height"
echo "Wrote $output"
