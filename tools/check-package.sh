#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a packager
# would: its name, control data and contents (dpkg-deb); the programs unpacked
# into a temporary root and run there; the desktop entry, the metainfo, the
# file types and the manual pages through their validators.
#
# Usage: tools/check-package.sh [BUILD_DIR]    (default: build, already built)
# Installs what it needs (dpkg-dev, desktop-file-utils, appstream, ...) when run
# as root.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(cd "${1:-build}" && pwd)

. tools/ensure-packages.sh
ensure_packages dpkg-dev file desktop-file-utils appstream shared-mime-info libglib2.0-bin man-db

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
expect_equal() { # what, actual, expected
    [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---------------------------------------------------------------- the package

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb="$build_dir/kestrum_${version}_${arch}.deb"
rm -f "$build_dir"/kestrum_*.deb
(cd "$build_dir" && cpack -G DEB >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
[ -f "$deb" ] || { echo "FAIL: cpack made no $deb" >&2; exit 1; }
echo "Built $deb"

# ---------------------------------------------------------------- control data

field() { dpkg-deb -f "$deb" "$1"; }
expect_equal "Package" "$(field Package)" kestrum
expect_equal "Version" "$(field Version)" "$version"
expect_equal "Architecture" "$(field Architecture)" "$arch"
expect_equal "Section" "$(field Section)" sound
[[ "$(field Maintainer)" =~ ^[^\<]+\ \<[^@\>]+@[^\>]+\>$ ]] || fail "Maintainer is not 'Name <address>'"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0; do
    [[ ", $depends" == *", $library ("* ]] || fail "Depends lacks $library: $depends"
done
if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -Eq '(preinst|postinst|prerm|postrm)$'; then
    fail "the package has maintainer scripts; the triggers of the caches do their work"
fi

# ---------------------------------------------------------------- contents

icons() { # context name
    local size
    for size in 16 24 32 48 64 128 256; do
        echo "./usr/share/icons/hicolor/${size}x${size}/$1/$2.png"
    done
    echo "./usr/share/icons/hicolor/scalable/$1/$2.svg"
}
{
    printf '%s\n' \
        ./usr/bin/Kestrum \
        ./usr/bin/kestrum-convert \
        ./usr/bin/kestrum-info \
        ./usr/bin/kestrum-find \
        ./usr/share/applications/kestrum.desktop \
        ./usr/share/mime/packages/kestrum.xml
    # Every manual page and completion the build lists.
    for page in "$build_dir"/share/man/*.gz; do
        page=$(basename "$page")
        echo "./usr/share/man/man${page: -4:1}/$page"
    done
    for completion in resources/completion/*; do
        echo "./usr/share/bash-completion/completions/$(basename "$completion")"
    done
    echo "./usr/share/metainfo/$(sed -n 's/^KESTRUM_APPSTREAM_ID:STRING=//p' "$build_dir/CMakeCache.txt").metainfo.xml"
    icons apps kestrum
    icons mimetypes application-x-nord-modular-patch
    icons mimetypes application-x-nord-modular-patch-list
} | sort >"$work/expected"
dpkg-deb --contents "$deb" >"$work/listing"
awk '$1 !~ /^d/ { print $6 }' "$work/listing" | sort >"$work/actual"
if ! diff -u "$work/expected" "$work/actual" >"$work/contents.diff"; then
    fail "the package's files differ from the expected list:"
    cat "$work/contents.diff" >&2
fi
while read -r mode owner _ _ _ path; do
    case "$mode:$path" in
        d*) expected_mode=drwxr-xr-x ;;
        *:./usr/bin/*) expected_mode=-rwxr-xr-x ;;
        *) expected_mode=-rw-r--r-- ;;
    esac
    expect_equal "mode of $path" "$mode" "$expected_mode"
    expect_equal "owner of $path" "$owner" root/root
done <"$work/listing"

# ---------------------------------------------------------------- unpacked

root="$work/root"
dpkg-deb -x "$deb" "$root"
for program in kestrum-convert kestrum-info kestrum-find; do
    expect_equal "$program --version" "$("$root/usr/bin/$program" --version)" "$program $version"
done
# Read from the version strings in the stripped executable, without a display.
expect_equal "Kestrum --version" \
    "$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/Kestrum" --version)" \
    "Kestrum $version"

mkdir "$work/patches"
cp "tests/data/patches/Music Box 2.00.pch" "tests/data/patches/Sweep 3.0.pch" "$work/patches/"
if ! "$root/usr/bin/kestrum-info" --json "$work/patches" >"$work/info.out" 2>"$work/info.err"; then
    fail "the unpacked kestrum-info failed: $(cat "$work/info.err")"
fi
expect_equal "kestrum-info's needs_converting" \
    "$(grep -o '"needs_converting":[a-z]*' "$work/info.out" | tr '\n' ' ')" \
    '"needs_converting":true "needs_converting":false '
if ! "$root/usr/bin/kestrum-convert" "$work/patches" >"$work/convert.out" 2>"$work/convert.err"; then
    fail "the unpacked kestrum-convert failed: $(cat "$work/convert.err")"
fi
expect_equal "converter's report" "$(cat "$work/convert.out")" \
    "$(printf 'converted\t%s\nunchanged (Nord Modular patch 3.0)\t%s' \
        "$work/patches/Music Box 2.00.pch" "$work/patches/Sweep 3.0.pch")"
grep -q "^Version=Nord Modular patch 2.10" "$work/patches/Music Box 2.00.pch" ||
    fail "the unpacked kestrum-convert did not convert the 2.00 patch"
if ! XDG_CACHE_HOME="$work/cache" "$root/usr/bin/kestrum-find" --root "$work/patches" \
    module:StereoChorus >"$work/find.out" 2>"$work/find.err"; then
    fail "the unpacked kestrum-find failed: $(cat "$work/find.err")"
fi
expect_equal "kestrum-find's patches" "$(cut -f 1 "$work/find.out" | tail -n +2 | tr '\n' ' ')" \
    "$work/patches/Music Box 2.00.pch $work/patches/Sweep 3.0.pch "

# ---------------------------------------------------------------- validators

desktop-file-validate "$root/usr/share/applications/kestrum.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >"$work/appstream.log" ||
    { fail "appstreamcli validate"; cat "$work/appstream.log" >&2; }
for page in "$root"/usr/share/man/man1/*.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man page $(basename "$page"): $warnings"
done
for completion in "$root"/usr/share/bash-completion/completions/*; do
    bash -n "$completion" || fail "the bash completion $(basename "$completion") is not valid bash"
done

# The file types, as a desktop tells files apart with them.
data="$work/data"
mkdir -p "$data/mime/packages"
cp "$root/usr/share/mime/packages/kestrum.xml" "$data/mime/packages/"
mime_log=$(XDG_DATA_HOME="$data" update-mime-database "$data/mime" 2>&1)
[ -z "$mime_log" ] || fail "update-mime-database: $mime_log"
samples="$work/samples"
mkdir "$samples"
cp "tests/data/patches/Music Box 2.00.pch" "$samples/patch.pch"
printf '[Info]\r\nComment\r\n\r\n[Header]\r\nVersion=Nord Modular patch 2.10\r\n' >"$samples/info-first.pch"
printf 'gpch.014\0\0\0\1' >"$samples/gcc.pch"
printf 'CPCH\0\0\0\1' >"$samples/clang.pch"
printf '1\r\nBass.pch\r\n' >"$samples/list.pchlist"
type_of() {
    XDG_DATA_HOME="$data" gio info -a standard::content-type "$samples/$1" |
        sed -n 's/^ *standard::content-type: //p'
}
expect_equal "type of a patch" "$(type_of patch.pch)" application/x-nord-modular-patch
expect_equal "type of a patch that starts with [Info]" "$(type_of info-first.pch)" \
    application/x-nord-modular-patch
expect_equal "type of a GCC precompiled header" "$(type_of gcc.pch)" application/x-precompiled-header
expect_equal "type of a clang precompiled header" "$(type_of clang.pch)" \
    application/x-precompiled-header
expect_equal "type of a patch list" "$(type_of list.pchlist)" application/x-nord-modular-patch-list

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) of the package failed" >&2
    exit 1
fi
echo "Package checked: $(basename "$deb")"
