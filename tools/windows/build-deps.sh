#!/usr/bin/env bash
# Builds the Windows Qt and libjpeg-turbo from Debian's source packages with
# MinGW-w64, into a cache outside the checkout. A second run finds them and
# does nothing. Prints the install prefixes (Qt, then libjpeg) on stdout, one a line.
#   tools/windows/build-deps.sh TOOLCHAIN_FILE
set -euo pipefail

toolchain=$(realpath "$1")
qt_version=6.4.2
jpeg_version=2.1.5
suite=bookworm
cache=${KESTRIX_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrix-windows}
jobs=${KESTRIX_JOBS:-$(nproc 2>/dev/null || echo 2)}

say() { echo "build-deps: $*" >&2; }

# The compiler, the toolchain file and the build recipe decide the binaries, so
# they are part of the key: bump recipe when the configure options change.
recipe=1
cc_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
tc_key=mingw$cc_version-r$recipe-$(sha256sum "$toolchain" | cut -c1-8)
qt_prefix=$cache/qtbase-$qt_version-$tc_key
jpeg_prefix=$cache/libjpeg-turbo-$jpeg_version-$tc_key
stamp=.kestrix-complete   # written last: a prefix without it is a broken build

done_already() { [ -f "$1/$stamp" ]; }

# Debian's source packages through a private apt configuration: the machine's
# own sources stay untouched; only the archive's address is taken from them.
archive_uri() {
    local uri=""
    shopt -s nullglob
    for f in /etc/apt/sources.list.d/*.sources; do
        uri=$(awk 'tolower($1)=="uris:" && $2 !~ /security/ {print $2; exit}' "$f")
        [ -n "$uri" ] && break
    done
    if [ -z "$uri" ]; then
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] || continue
            uri=$(awk '$1=="deb" {for (i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' "$f" | grep -v security | head -n1 || true)
            [ -n "$uri" ] && break
        done
    fi
    [ -n "$uri" ] || { say "no Debian archive found in /etc/apt sources"; exit 1; }
    echo "$uri"
}

fetch_source() { # package upstream-version -> prints the unpacked source dir
    local pkg=$1 version=$2 apt=$cache/apt src=$cache/src
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$src"
    local keyring=/usr/share/keyrings/debian-archive-keyring.gpg opts=""
    [ -f "$keyring" ] && opts="[signed-by=$keyring] "
    echo "deb-src ${opts}$(archive_uri) $suite main" > "$apt/sources.list"
    local aptopts=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=-
                   -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache"
                   -o Dir::State::Status=/var/lib/dpkg/status)
    say "fetching $pkg from Debian's $suite sources"
    apt-get "${aptopts[@]}" -qq update >&2
    (cd "$src" && apt-get "${aptopts[@]}" -qq source --download-only "$pkg" >&2)
    local orig
    orig=$(ls "$src"/"${pkg}"_"${version}"*.orig.tar.* 2>/dev/null | head -n1)
    [ -n "$orig" ] || { say "$pkg $version not in the $suite archive (found: $(ls "$src" | grep "^${pkg}_" | tr '\n' ' '))"; exit 1; }
    local dir=$src/$pkg-$version
    rm -rf "$dir" "$dir.tmp"
    mkdir -p "$dir.tmp"
    tar -xf "$orig" -C "$dir.tmp" --strip-components=1
    mv "$dir.tmp" "$dir"
    echo "$dir"
}

# Fetches a package's source, configures it with the given function in a build
# folder of its own, builds and installs it, and only then marks the prefix done.
build_cached() { # name debian-package version prefix configure-function
    local name=$1 pkg=$2 version=$3 prefix=$4 configure=$5
    done_already "$prefix" && return 0
    local t0=$SECONDS src build=$cache/build/$name
    src=$(fetch_source "$pkg" "$version")
    rm -rf "$prefix" "$build"
    mkdir -p "$build"
    "$configure" "$src" "$build" "$prefix" >&2
    cmake --build "$build" --parallel "$jobs" >&2
    cmake --install "$build" >&2
    rm -rf "$build" "$src"
    echo "built in $((SECONDS - t0)) s on $jobs jobs" > "$prefix/$stamp"
    say "$pkg $version built in $((SECONDS - t0)) s on $jobs jobs"
}

configure_jpeg() { # source build prefix
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$3" \
        -DWITH_SIMD=ON -DWITH_TURBOJPEG=OFF -DENABLE_STATIC=OFF
}

configure_qt() { # source build prefix
    # Direct2D stays on (qwindows.dll does not link without it); Debian's source
    # has no wintab, so tablet events go.
    (cd "$2" && "$1/configure" -prefix "$3" \
        -platform win32-g++ -qt-host-path /usr -release -shared \
        -nomake examples -nomake tests -opengl no -no-dbus -no-feature-vulkan \
        -no-feature-network -no-feature-sql -no-feature-printsupport -no-feature-concurrent \
        -no-feature-xml -no-feature-tabletevent -no-feature-androiddeployqt \
        -no-feature-direct2d1_1 -no-pkg-config -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg \
        -qt-freetype -qt-harfbuzz -qt-doubleconversion \
        -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
}

mkdir -p "$cache"
build_cached jpeg libjpeg-turbo "$jpeg_version" "$jpeg_prefix" configure_jpeg
build_cached qt qt6-base "$qt_version" "$qt_prefix" configure_qt
echo "$qt_prefix"
echo "$jpeg_prefix"
