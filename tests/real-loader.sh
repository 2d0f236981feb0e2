#!/bin/sh
# Builds, once, what the tests of the real Linux loader need: Barry's bjavaloader and
# bidentify from the project's own copy of Barry (tools/build-bjavaloader.sh --static, as
# the kestrix package builds them) and the fake handheld they can talk to, an LD_PRELOAD
# libusb. Prints the -D options that point the build at them, or nothing when the fake
# handheld's source is not there (with CI=true that is a failure: every test must run there).
# A build that fails exits non-zero.
#   tests/real-loader.sh --shim   builds only the fake handheld and prints the .so's path;
#                                 fails when its source is not there
# The build goes to $KESTRIX_LOADER_CACHE (default ~/.cache/kestrix-loaders).
#   KESTRIX_BARRY_SOURCE  Barry's source (default: third_party/barry/barry-*.tar.gz)
#   KESTRIX_FAKEBERRY     the fake handheld's folder (default: ../shared/fakeberry)
set -eu
shim_only=
[ "${1-}" = "--shim" ] && shim_only=1
top=$(cd "$(dirname "$0")/.." && pwd)
barry=${KESTRIX_BARRY_SOURCE:-$(ls "$top"/third_party/barry/barry-*.tar.gz | head -n 1)}
fake=${KESTRIX_FAKEBERRY:-$top/../shared/fakeberry}
if [ ! -d "$fake/src" ]; then
    [ -z "$shim_only" ] || { echo "real-loader.sh: no fake handheld in $fake" >&2; exit 1; }
    if [ "${CI-}" = true ]; then
        echo "real-loader.sh: no fake handheld in $fake: under CI=true the real-loader tests must run" >&2
        exit 1
    fi
    echo "real-loader.sh: no fake handheld in $fake: the real-loader tests will skip" >&2
    exit 0
fi
cache=${KESTRIX_LOADER_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kestrix-loaders}
key() { cat "$@" | sha1sum | cut -c1-12; }

so=$cache/fakeberry-$(key "$fake"/src/*.c "$fake"/src/*.h).so
if [ ! -f "$so" ]; then
    mkdir -p "$cache"
    # shellcheck disable=SC2046 # the flags are words
    gcc -std=gnu11 -O2 -Wall -fPIC -shared $(pkg-config --cflags libusb-1.0) -o "$so.tmp$$" "$fake"/src/*.c
    mv -f "$so.tmp$$" "$so"
fi
[ -z "$shim_only" ] || { echo "$so"; exit 0; }

[ -e "$barry" ] || { echo "real-loader.sh: no Barry source at $barry" >&2; exit 1; }
bj_key=$({ if [ -d "$barry" ]; then find "$barry" -path '*/.git' -prune -o -type f -print | sort | xargs cat
          else cat "$barry"; fi; cat "$top/tools/build-bjavaloader.sh" "$top"/third_party/barry/kestrix-*.patch; } |
        sha1sum | cut -c1-12)
tools=$cache/barry-static-$bj_key
if [ ! -x "$tools/bin/bjavaloader" ] || [ ! -x "$tools/bin/bidentify" ]; then
    echo "Building bjavaloader and bidentify from $barry (under a minute, once)" >&2
    mkdir -p "$cache"
    # Built aside and moved in whole, so a second run at the same time never sees half of it.
    part=$(mktemp -d "$tools.part-XXXXXX")
    trap 'rm -rf "$part"' EXIT
    "$top/tools/build-bjavaloader.sh" --static "$barry" "$part" >/dev/null
    # A run that finished first keeps its copy.
    mv -T "$part" "$tools" 2>/dev/null || [ -x "$tools/bin/bidentify" ]
fi
echo "-DKESTRIX_BJAVALOADER_BIN=$tools/bin/bjavaloader -DKESTRIX_BIDENTIFY_BIN=$tools/bin/bidentify -DKESTRIX_FAKEBERRY_SO=$so"
