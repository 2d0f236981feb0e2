#!/bin/sh
# Builds Barry's bjavaloader, the loader for these handhelds on Linux, from Barry's source
# (its git tree, a release tarball or a `git archive` tarball) and installs it with its
# library under PREFIX. Prints the installed program's path. Needs Debian's autoconf
# automake libtool pkg-config g++ make libusb-1.0-0-dev gettext autopoint zlib1g-dev.
#   tools/build-bjavaloader.sh SOURCE PREFIX
set -eu
[ $# -eq 2 ] || { echo "usage: $0 SOURCE PREFIX" >&2; exit 2; }
source=$(realpath "$1")
prefix=$(realpath -m "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -d "$source" ]; then
    cp -a "$source/." "$work/"
else
    tar -xzf "$source" -C "$work"
fi
cd "$work"
# A release tarball holds one folder.
[ -f configure.ac ] || cd "$(dirname "$(find . -maxdepth 2 -name configure.ac | head -n 1)")"
jobs=$(nproc 2>/dev/null || echo 2)
{
    # A git tree or an archive of one has no configure script yet.
    if [ ! -x configure ]; then
        autopoint -f && libtoolize --force --copy && aclocal -I m4 && autoheader &&
            automake --add-missing --copy --foreign && autoconf
    fi
    ./configure --prefix="$prefix" --disable-sync --disable-nls
    make -C src -j"$jobs"
    make all-local # links the headers' folder
    make -C tools -j"$jobs" bjavaloader
    make -C src install
    mkdir -p "$prefix/bin"
    ./libtool --mode=install install -c tools/bjavaloader "$prefix/bin/bjavaloader"
} >build.log 2>&1 || { tail -n 20 build.log >&2; echo "bjavaloader: the build failed" >&2; exit 1; }
echo "$prefix/bin/bjavaloader"
