#!/usr/bin/env bash
# Takes docs/screenshot.png: Kestrum's main window on a virtual X display
# (Xvfb), browsing a folder of demo patches with one of them selected; and
# docs/about.png, the About box.
# The program runs from a copy in a temporary folder, so that the settings of
# the build's own Kestrum are left alone.
#
# Usage: tools/screenshot.sh [BUILD_DIR]     (default: build; Kestrum is built first)
# Needs Debian's xvfb, xdotool and pkg-config; installs them when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
output=docs/screenshot.png
width=720
height=420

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

# Demo patches: only their header matters for the picture.
patch() { # name version
    printf '[Header]\r\nVersion=Nord Modular patch %s\r\n0 127 0 127 2 0 0 1 600 0 1 1 1 1 1 1 1 1 1 1 1 1 1\r\n[/Header]\r\n' \
        "$2" > "$work/Nord Modular/Patches/$1.pch"
}
patch "Analog Brass" 3.0
patch "Bell Pad" 2.10
patch "Choir of Saws" 3.0
patch "Deep Sub Bass" 2.00
patch "Drum Kit 808" 3.0
patch "FM Piano" 1.10
patch "Granular Drift" 3.0
patch "Kestrel Lead" 2.00
patch "Noise Sweep" 3.0
patch "Pluck Sequence" 2.10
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
# Runs inside xvfb-run: start the copy, wait for its window, select a patch,
# grab the picture, end the program the way a session end does.
set -euo pipefail
work=$1 output=$2 width=$3 height=$4
cd "$work/Nord Modular/Patches"
QT_QPA_PLATFORM=xcb "$work/app/Kestrum" &
pid=$!
for _ in $(seq 1 200); do
    xdotool search --onlyvisible --name "^Kestrum" >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 1
# The first patch of the file list, then the fourth one: a 2.00 patch.
xdotool mousemove 230 58 click 1
sleep 0.3
xdotool mousemove 230 97 click 1
sleep 1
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
xvfb-run --auto-servernum --server-args="-screen 0 1024x768x24" \
    "$work/session.sh" "$work" "$PWD/$output" "$width" "$height"
echo "Wrote $output"
