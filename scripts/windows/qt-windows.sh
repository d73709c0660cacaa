#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds Qt 6.4.2 for 64-bit Windows (mingw-w64, posix threads) from Debian's own qt6-base
# source package, into the user's cache folder, unless a complete build of the same Debian source
# revision, options and compiler is already there. Prints the Qt prefix on its last line.
#     scripts/windows/qt-windows.sh            build if missing or stale
#     scripts/windows/qt-windows.sh --check    only say whether the cache is complete (exit 0/1)
#     scripts/windows/qt-windows.sh --missing  say in a line what a complete cache still needs
# Takes most of an hour on 2 cores. A build cut short leaves only a temporary folder, never a
# prefix that looks complete.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
qt_version=6.4.2
cache=${XDG_CACHE_HOME:-$HOME/.cache}/cluewick
prefix=$cache/qt-$qt_version-mingw-w64
toolchain=$here/mingw-toolchain.cmake
jobs=${CLUEWICK_JOBS:-$(nproc)}

# Only what the program and its tests use: Core, Gui, Widgets, Concurrent and Test, the windows
# and offscreen platforms, the windowsvista style. Debian's source leaves out the tablet header
# (src/3rdparty/wintab), so tablet events are off.
qt_options="-release -shared -opensource -confirm-license -nomake examples -nomake tests
 -no-opengl -no-dbus -no-icu -no-feature-sql -no-feature-network -no-feature-printsupport
 -no-feature-xml -no-feature-tabletevent -no-feature-vulkan
 -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype -qt-doubleconversion"

compiler_version() {
    x86_64-w64-mingw32-g++-posix --version 2>/dev/null | head -n 1
}

# The revision of Debian's qt6-base that a build now takes: the host tools' own, so that moc and
# rcc match the libraries. A new upload (a security fix, say) makes the cache stale.
wanted_source() {
    LC_ALL=C apt-cache policy qt6-base-dev | sed -n 's/^ *Installed: //p; s/^ *Candidate: //p' \
        | grep -vx '(none)' | head -n 1
}

stamp() {
    # The unquoted echo joins the options with single blanks, as every record so far has them.
    # shellcheck disable=SC2086,SC2116
    printf 'qt %s\nsource %s\noptions %s\ncompiler %s\ntoolchain %s\n' "$qt_version" "$1" \
        "$(echo $qt_options)" "$(compiler_version)" "$(md5sum < "$toolchain" | cut -d' ' -f1)"
}

# A cache from before the build kept its record lacks what the notices are decided from: it is
# built again rather than packaged without them.
is_complete() {
    [ -f "$prefix/cluewick-stamp" ] \
        && [ "$(cat "$prefix/cluewick-stamp")" = "$(stamp "$(wanted_source)")" ] \
        && [ -f "$prefix/cluewick-record/sources.txt" ]
}

# Qt is built with this machine's own Qt tools (moc, rcc, uic), which must be of the same Qt:
# Debian 12's. Debian 13's are of Qt 6.8, whose moc writes code that Qt 6.4's headers cannot take.
foreign_host() {
    case "$(wanted_source)" in
    "$qt_version"+*) return 1 ;;
    esac
    echo "Qt $qt_version for Windows is built with the machine's own Qt $qt_version tools" \
        "(qt6-base-dev-tools, as Debian 12 has them); this machine's are $(wanted_source):" \
        "build the Windows release on Debian 12, or in a Debian 12 root (see scripts/fresh-root-check.sh)"
}

case "${1:-}" in
--check)
    is_complete
    exit ;;
--missing)
    is_complete && exit 0
    foreign_host || echo "Qt for Windows is not built; scripts/build-windows.sh builds it (most of an hour, once)"
    exit 0 ;;
esac
if is_complete; then
    echo "$prefix"
    exit 0
fi

if reason=$(foreign_host); then
    echo "qt-windows.sh: $reason" >&2
    exit 1
fi
# The cross compiler, the host Qt (its tools: moc, rcc, uic, syncqt's perl) and the source.
"$here/../install-deps.sh" --windows-qt

src=$("$here/../qt-source.sh" "$(wanted_source)")
# The version as the archived source names itself, and that source's own date for every time
# stamp Qt's build writes: a rebuild of any Cluewick commit gives the same DLLs.
dsc_version=$(sed -n 's/^Version: //p' "$src"/*.dsc)
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l "$src/tree/debian/changelog" -STimestamp)
export SOURCE_DATE_EPOCH

work=$(mktemp -d "$cache/qt-$qt_version-mingw-w64.building.XXXXXX")
echo "Building Qt $qt_version for Windows in $work (most of an hour)" >&2
mkdir "$work/build"
cd "$work/build"
# shellcheck disable=SC2086
"$src/tree/configure" -prefix "$prefix" $qt_options \
    -qt-host-path /usr -- -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/configure.log" 2>&1 \
    || { tail -n 40 "$work/configure.log" >&2; exit 1; }
cmake --build . --parallel "$jobs" >"$work/build.log" 2>&1 \
    || { tail -n 40 "$work/build.log" >&2; exit 1; }
DESTDIR=$work/stage cmake --install . >"$work/install.log" 2>&1 \
    || { tail -n 40 "$work/install.log" >&2; exit 1; }
# What the packages' notices are decided from: the configure summary and what went into each
# DLL. Beside the install, and outside the stamp.
python3 "$here/qt-record.py" "$src/tree" "$work/build" "$work/stage$prefix/cluewick-record"
stamp "$dsc_version" >"$work/stage$prefix/cluewick-stamp"

# Into place only now, in one rename.
rm -rf "$prefix"
mv "$work/stage$prefix" "$prefix"
cd / && rm -rf "$work"
echo "$prefix"
