#!/usr/bin/env bash
# Builds the Debian package from a build folder and checks it as a packager
# would: its name, control data and contents (dpkg-deb), lintian; the programs
# unpacked into a temporary root and run there; the desktop entry, the
# metainfo, the file types and the manual pages through their validators; the
# file types as gio and xdg-mime tell files apart, on our fixtures and on the
# real patches of KESTRUM_PATCH_ARCHIVE (../shared/patches when that is there);
# and xdg-open's generic launcher starting the program from the entry.
#
# Usage: tools/check-package.sh [BUILD_DIR]    (default: build, already built)
# Installs what it needs (dpkg-dev, lintian, desktop-file-utils, appstream,
# xdg-utils, ...) when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=$(cd "${1:-build}" && pwd)

. tools/ensure-packages.sh
# libfile-mimeinfo-perl: xdg-mime's generic lookup reads the shared MIME
# database through it, else it asks `file`, which knows nothing of ours.
ensure_packages dpkg-dev file lintian desktop-file-utils appstream shared-mime-info \
    libglib2.0-bin man-db xdg-utils libfile-mimeinfo-perl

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
[ -n "$depends" ] || fail "Depends is empty: dpkg-shlibdeps found no libraries"
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0; do
    [[ ", $depends" == *", $library ("* ]] || fail "Depends lacks $library: $depends"
done
if dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -Eq '(preinst|postinst|prerm|postrm)$'; then
    fail "the package has maintainer scripts; the triggers of the caches do their work"
fi

# ---------------------------------------------------------------- lintian

# No error and no warning. Of the lesser tags only these may stay, each for its
# reason; any other fails, so that a new one is looked at and explained here.
#   (none so far)
explained_notes=()
lintian --pedantic --info --fail-on none "$deb" >"$work/lintian.log" 2>&1 || true
while IFS= read -r line; do
    case "$line" in
        E:* | W:*) fail "lintian: $line" ;;
        I:* | P:* | X:*)
            tag=$(echo "$line" | cut -d' ' -f3)
            if [[ " ${explained_notes[*]} " != *" $tag "* ]]; then
                fail "lintian: $line (not explained in tools/check-package.sh)"
            fi
            ;;
    esac
done < <(grep -v '^N:' "$work/lintian.log")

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
        ./usr/share/doc/kestrum/changelog.gz \
        ./usr/share/doc/kestrum/copyright \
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
# Read from the version strings in the stripped executables; Kestrum's without a display.
for program in kestrum-convert kestrum-info kestrum-find; do
    expect_equal "$program --version" "$("$root/usr/bin/$program" --version | head -n 1)" \
        "$program (Kestrum) $version"
done
without_display() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@"; }
expect_equal "Kestrum --version" "$(without_display "$root/usr/bin/Kestrum" --version | head -n 1)" \
    "Kestrum $version"
for program in Kestrum kestrum-convert kestrum-info kestrum-find; do
    "$root/usr/bin/$program" --version | grep -q '^License GPLv3+' ||
        fail "$program --version names no licence"
    status=0
    without_display "$root/usr/bin/$program" --bogus >/dev/null 2>"$work/usage.err" || status=$?
    expect_equal "$program --bogus: status" "$status" 2
    expect_equal "$program --bogus: lines" "$(wc -l <"$work/usage.err")" 2
done
for program in "$root"/usr/bin/*; do
    if readelf -d "$program" | grep -Eq '\((RPATH|RUNPATH)\)'; then
        fail "$(basename "$program") has a RUNPATH: $(readelf -d "$program" | grep -E 'R(UN)?PATH')"
    fi
done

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

# The file types, as a desktop tells files apart with them: gio (GNOME and the
# desktops of GLib) and xdg-mime's generic lookup (any other window manager).
data="$work/data"
mkdir -p "$data/mime/packages" "$data/applications"
cp "$root/usr/share/mime/packages/kestrum.xml" "$data/mime/packages/"
mime_log=$(XDG_DATA_HOME="$data" update-mime-database "$data/mime" 2>&1)
[ -z "$mime_log" ] || fail "update-mime-database: $mime_log"
generic_desktop() { # runs a command as it runs where no known desktop is
    env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION \
        -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID -u DBUS_SESSION_BUS_ADDRESS \
        XDG_DATA_HOME="$data" "$@"
}
gio_type() {
    XDG_DATA_HOME="$data" gio info -a standard::content-type "$1" |
        sed -n 's/^ *standard::content-type: //p'
}
xdg_type() { generic_desktop xdg-mime query filetype "$1"; }
expect_type() { # what, file, "is" or "is-not", type
    local tool type
    for tool in gio xdg; do
        type=$("${tool}_type" "$2")
        if [ "$3" = is ]; then
            [ "$type" = "$4" ] || fail "$tool: type of $1: got '$type', expected '$4'"
        else
            [ "$type" != "$4" ] || fail "$tool: $1 is typed as $4"
        fi
    done
}
patch_type=application/x-nord-modular-patch
samples="$work/samples"
mkdir "$samples"
printf '[Info]\r\nComment\r\n\r\n[Header]\r\nVersion=Nord Modular patch 2.10\r\n' >"$samples/info-first.pch"
printf '\357\273\277[Header]\r\nVersion=Nord Modular patch 3.0\r\n' >"$samples/byte-order-mark.pch"
printf 'binary' >"$samples/text.pch"
printf '\0\1\2binary\377' >"$samples/bytes.pch"
printf 'gpch.014\0\0\0\1' >"$samples/gcc.pch"
printf 'CPCH\0\0\0\1' >"$samples/clang.pch"
printf 'Notes\r\n[Header]\r\n' >"$samples/header-later.pch"
printf '1\r\nBass.pch\r\n' >"$samples/list.pchlist"
for patch in tests/data/patches/*.pch; do
    expect_type "the fixture $(basename "$patch")" "$patch" is "$patch_type"
done
expect_type "a patch that starts with [Info]" "$samples/info-first.pch" is "$patch_type"
expect_type "a patch that starts with a byte-order mark" "$samples/byte-order-mark.pch" is \
    "$patch_type"
for sample in text bytes gcc clang header-later; do
    expect_type "$sample.pch, which is no patch" "$samples/$sample.pch" is-not "$patch_type"
done
expect_type "a patch list" "$samples/list.pchlist" is application/x-nord-modular-patch-list
archive=${KESTRUM_PATCH_ARCHIVE:-}
[ -n "$archive" ] || { [ -d ../shared/patches ] && archive=$(cd ../shared/patches && pwd); }
if [ -n "$archive" ]; then
    count=0
    while IFS= read -r -d '' patch; do
        expect_type "the archive's $patch" "$patch" is "$patch_type"
        count=$((count + 1))
    done < <(find "$archive" -type f -iname '*.pch' -print0)
    echo "Typed the $count patches of $archive"
else
    echo "KESTRUM_PATCH_ARCHIVE is not set: the file types were checked on the fixtures only"
fi

# xdg-open's generic launcher reads the first word of Exec as the program; it
# must start Kestrum with the patch. A stand-in Kestrum on the PATH says what
# it was given.
cp "$root/usr/share/applications/kestrum.desktop" "$data/applications/"
update-desktop-database "$data/applications"
mkdir "$work/path"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s"\n' "$work/started" >"$work/path/Kestrum"
chmod +x "$work/path/Kestrum"
cp "tests/data/patches/Sweep 3.0.pch" "$samples/Sweep 3.0.pch"
# It opens files only where it finds a display; none answers at this one.
generic_desktop DISPLAY=:none PATH="$work/path:$PATH" xdg-open "$samples/Sweep 3.0.pch" ||
    fail "xdg-open failed: $?"
for _ in $(seq 1 50); do
    [ -s "$work/started" ] && break
    sleep 0.1
done
expect_equal "what xdg-open started Kestrum with" "$(cat "$work/started" 2>/dev/null)" \
    "$samples/Sweep 3.0.pch"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) of the package failed" >&2
    exit 1
fi
echo "Package checked: $(basename "$deb")"
