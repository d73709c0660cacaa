#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds Qt's base (Core, Gui, Widgets, Concurrent, Test and the offscreen platform) for this
# machine with ThreadSanitizer, from Debian's own qt6-base source, into the user's cache folder,
# unless a complete build of the same source revision, options and compiler is there. Prints the
# Qt prefix on its last line.
#     scripts/qt-tsan.sh            build if missing or stale
#     scripts/qt-tsan.sh --check    only say whether the cache is complete (exit 0/1)
# Debian's Qt is not built with ThreadSanitizer, which then sees none of the hand-overs inside
# it (its event queue, its thread pool, its shared strings) and reports races that are not
# there. About 10 minutes on 8 cores, 40 on 2, once. A build cut short leaves only a temporary
# folder, never a prefix that looks complete.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/cluewick
prefix=$cache/qt-tsan
jobs=${CLUEWICK_JOBS:-$(nproc)}
qt_options="-release -shared -opensource -confirm-license -nomake examples -nomake tests -sanitize thread
 -no-opengl -no-dbus -no-glib -no-feature-sql -no-feature-network -no-feature-printsupport -no-feature-vulkan
 -no-feature-xcb -no-feature-tabletevent -icu -fontconfig -system-freetype
 -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz -qt-doubleconversion"

# The revision of Debian's qt6-base that a build takes: the installed qt6-base-dev's, none on a
# machine that install-deps.sh has not yet set up.
installed_source() {
    dpkg-query -W -f='${Version}' qt6-base-dev 2>/dev/null
}

stamp() {
    printf 'source %s\noptions %s\ncompiler %s\n' "$1" "$qt_options" "$(g++ --version | head -n 1)"
}

is_complete() {
    [ "$(cat "$prefix/cluewick-stamp" 2>/dev/null)" = "$(stamp "$(installed_source)")" ]
}

if [ "${1:-}" = "--check" ]; then
    is_complete
    exit
fi
if is_complete; then
    echo "$prefix"
    exit 0
fi

# The source's lists and the tools and libraries Qt's build takes; the source itself, shared
# with the build of Qt for Windows (scripts/windows/qt-windows.sh) when both take the same revision.
"$here/install-deps.sh" --tsan-qt
source_version=$(installed_source)
src=$("$here/qt-source.sh" "$source_version")

work=$(mktemp -d "$cache/qt-tsan.building.XXXXXX")
echo "Building Qt with ThreadSanitizer in $work (some minutes)" >&2
mkdir "$work/build"
cd "$work/build"
# shellcheck disable=SC2086
"$src/tree/configure" -prefix "$prefix" $qt_options -- -G Ninja >"$work/configure.log" 2>&1 \
    || { tail -n 40 "$work/configure.log" >&2; exit 1; }
cmake --build . --parallel "$jobs" >"$work/build.log" 2>&1 \
    || { tail -n 40 "$work/build.log" >&2; exit 1; }
DESTDIR=$work/stage cmake --install . >"$work/install.log" 2>&1 \
    || { tail -n 40 "$work/install.log" >&2; exit 1; }
stamp "$source_version" >"$work/stage$prefix/cluewick-stamp"

# Into place only now, in one rename.
rm -rf "$prefix"
mv "$work/stage$prefix" "$prefix"
rm -rf "$work"
echo "$prefix"
