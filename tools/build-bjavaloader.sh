#!/bin/sh
# Builds Barry's bjavaloader, the loader for these handhelds on Linux, and bidentify, which
# lists the plugged-in devices, from Barry's source (its git tree, a release tarball or a
# `git archive` tarball such as third_party/barry/barry-*.tar.gz), and installs them in
# PREFIX/bin. Prints the installed bjavaloader's path; bidentify is beside it.
#   tools/build-bjavaloader.sh [--static] [--unpatched] SOURCE PREFIX
# Kestrix's patches to Barry (kestrix-*.patch in third_party/barry, or beside this script
# where it is shipped with them) are applied first: see third_party/barry/README.md. With
# --unpatched, Barry is built as it came.
# Without --static, Barry's shared library and headers go under PREFIX too (run ldconfig
# after installing in a system folder). With --static, libbarry is linked into both
# programs, which then need only libusb-1.0, zlib and the C and C++ runtimes, and nothing
# but the two programs is installed: this is how the kestrix package and the tests build them.
# CPPFLAGS, CFLAGS, CXXFLAGS and LDFLAGS are passed on to Barry's configure.
# Needs Debian's autoconf automake libtool pkg-config g++ make libusb-1.0-0-dev gettext
# autopoint zlib1g-dev.
set -eu
static=
patched=1
while :; do
    case ${1-} in
        --static) static=1; shift ;;
        --unpatched) patched=; shift ;;
        *) break ;;
    esac
done
[ $# -eq 2 ] || { echo "usage: $0 [--static] [--unpatched] SOURCE PREFIX" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
patches=
if [ -n "$patched" ]; then
    for folder in "$here/../third_party/barry" "$here"; do
        ls "$folder"/kestrix-*.patch >/dev/null 2>&1 && { patches=$(cd "$folder" && pwd); break; }
    done
    [ -n "$patches" ] || { echo "$0: no kestrix-*.patch in $here/../third_party/barry or $here" >&2; exit 1; }
fi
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
if [ -n "$static" ]; then
    libraries="--disable-shared --enable-static"
else
    libraries=
fi
[ -z "$patches" ] || for patch in "$patches"/kestrix-*.patch; do
    patch -p1 --forward --batch --quiet <"$patch" >build.log 2>&1 ||
        { cat build.log >&2; echo "bjavaloader: $patch does not apply" >&2; exit 1; }
done
{
    # A git tree or an archive of one has no configure script yet.
    if [ ! -x configure ]; then
        autopoint -f && libtoolize --force --copy && aclocal -I m4 && autoheader &&
            automake --add-missing --copy --foreign && autoconf
    fi
    # shellcheck disable=SC2086 # the options are words
    ./configure --prefix="$prefix" --disable-sync --disable-nls $libraries
    if [ -n "$static" ]; then
        make -C src -j"$jobs" libbarry.la # all the two programs link
    else
        make -C src -j"$jobs"
    fi
    make all-local # links the headers' folder
    make -C tools -j"$jobs" bjavaloader bidentify
    [ -n "$static" ] || make -C src install
    mkdir -p "$prefix/bin"
    for tool in bjavaloader bidentify; do
        ./libtool --mode=install install -c "tools/$tool" "$prefix/bin/$tool"
    done
} >build.log 2>&1 || { tail -n 20 build.log >&2; echo "bjavaloader: the build failed" >&2; exit 1; }
echo "$prefix/bin/bjavaloader"
