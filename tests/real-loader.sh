#!/bin/sh
# Builds, once, what the tests of the real Linux loader need: Barry's bjavaloader (with
# tools/build-bjavaloader.sh) and the fake handheld it can talk to, an LD_PRELOAD libusb.
# Prints the -D options that point the build at them, or nothing when their sources are
# not there. The build goes to $KESTRIX_LOADER_CACHE (default ~/.cache/kestrix-loaders).
#   KESTRIX_BARRY_SOURCE  Barry's source (default: ../shared/barry/barry-*.tar.gz)
#   KESTRIX_FAKEBERRY     the fake handheld's folder (default: ../shared/fakeberry)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
barry=${KESTRIX_BARRY_SOURCE:-$(ls "$top"/../shared/barry/barry-*.tar.gz 2>/dev/null | head -n 1 || true)}
fake=${KESTRIX_FAKEBERRY:-$top/../shared/fakeberry}
if [ -z "$barry" ] || [ ! -e "$barry" ] || [ ! -d "$fake/src" ]; then
    echo "real-loader.sh: no Barry source or fake handheld: the real-loader tests will skip" >&2
    exit 0
fi
cache=${KESTRIX_LOADER_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrix-loaders}
key() { cat "$@" | sha1sum | cut -c1-12; }

bj_key=$({ if [ -d "$barry" ]; then find "$barry" -path '*/.git' -prune -o -type f -print | sort | xargs cat
          else cat "$barry"; fi; cat "$top/tools/build-bjavaloader.sh"; } | sha1sum | cut -c1-12)
bj=$cache/bjavaloader-$bj_key/bin/bjavaloader
if [ ! -x "$bj" ]; then
    echo "Building bjavaloader from $barry (about a minute, once)" >&2
    rm -rf "$cache/bjavaloader-$bj_key"
    "$top/tools/build-bjavaloader.sh" "$barry" "$cache/bjavaloader-$bj_key" >/dev/null
fi

so=$cache/fakeberry-$(key "$fake"/src/*.c "$fake"/src/*.h).so
if [ ! -f "$so" ]; then
    mkdir -p "$cache"
    gcc -std=gnu11 -O2 -Wall -fPIC -shared $(pkg-config --cflags libusb-1.0) -o "$so.tmp" "$fake"/src/*.c
    mv -f "$so.tmp" "$so"
fi
echo "-DKESTRIX_BJAVALOADER_BIN=$bj -DKESTRIX_FAKEBERRY_SO=$so"
