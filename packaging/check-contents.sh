#!/bin/sh
# check-contents.sh DEB NAME VERSION DESCRIBES RESOURCES: the package holds what a user's
# desktop needs, says which loader it embeds, and its control fields are filled in.
set -eu
deb=$1 name=$2 version=$3 describes=$4 resources=$5
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
field() { dpkg-deb -f "$deb" "$1"; }

[ "$(field Package)" = "$name" ] || fail "package name $(field Package), not $name"
[ "$(field Version)" = "$version" ] || fail "version $(field Version), not $version"
for f in Maintainer Section Description; do
    [ -n "$(field $f)" ] || fail "no $f field"
done
field Description | grep -qF "$describes" || fail "the description does not say: $describes"
depends=$(field Depends)
echo "Depends: $depends"
# The CJK font and Qt's Chinese catalogue by hand, the rest from the binary's libraries.
for dep in fonts-wqy-microhei qt6-translations-l10n libqt6widgets6 libjpeg62-turbo libc6; do
    echo "$depends" | grep -qE "(^|, )$dep( |,|$)" || fail "Depends lacks $dep"
done

dpkg-deb -x "$deb" "$root"
[ -x "$root/usr/bin/kestrix" ] || fail "no /usr/bin/kestrix"
cmp "$resources/kestrix.desktop" "$root/usr/share/applications/kestrix.desktop"
metainfo=usr/share/metainfo/io.github.kestrix.kestrix.metainfo.xml
cmp "$resources/io.github.kestrix.kestrix.metainfo.xml" "$root/$metainfo"
# The project has no address of its own yet: none is named.
[ -z "$(field Homepage)" ] || fail "the package names a homepage, $(field Homepage)"
! grep -q "<url " "$root/$metainfo" || fail "the metainfo names an address"
grep -qF "<project_license>MIT</project_license>" "$root/$metainfo" || fail "the metainfo's licence is not MIT"
grep -qF "Copyright (c) 2026 the Kestrix authors" "$resources/../LICENSE" || fail "LICENSE lacks the copyright line"
grep -qF "License: Expat" "$root/usr/share/doc/$name/copyright" || fail "the copyright file does not give the MIT licence"
grep -qF "<release version=\"$version\"" "$root/$metainfo" ||
    fail "the metainfo has no release $version"
cmp "$resources/kestrix.svg" "$root/usr/share/icons/hicolor/scalable/apps/kestrix.svg"
for size in 16 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/kestrix.png
    [ -f "$png" ] || fail "no ${size}x${size} icon"
    # The PNG header's width and height, big-endian 32-bit each.
    dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{ print $1*16777216+$2*65536+$3*256+$4 "x" $5*16777216+$6*65536+$7*256+$8 }')
    [ "$dims" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $dims"
done
[ -f "$root/usr/share/man/man1/kestrix.1.gz" ] || fail "no manual page"
for doc in copyright changelog.gz; do
    [ -f "$root/usr/share/doc/$name/$doc" ] || fail "no /usr/share/doc/$name/$doc"
done
copyright=$root/usr/share/doc/$name/copyright
case $describes in
*bjavaloader*)
    rules=$root/usr/lib/udev/rules.d/70-kestrix-handheld.rules
    grep -qF 'ATTRS{idVendor}=="0fca", TAG+="uaccess"' "$rules" || fail "no udev rule for the handheld"
    # Barry's tools, built in: Debian's own libraries only, found by the loader without help.
    for tool in bjavaloader bidentify; do
        bin=$root/usr/lib/kestrix/$tool
        [ -x "$bin" ] || fail "no /usr/lib/kestrix/$tool"
        headers=$(objdump -p "$bin") || fail "objdump cannot read /usr/lib/kestrix/$tool"
        needed=$(echo "$headers" | awk '$1 == "NEEDED" { print $2 }' | sort | tr '\n' ' ')
        [ -n "$needed" ] || fail "$tool needs no library: not the program built"
        echo "$tool needs: $needed"
        for lib in $needed; do
            case $lib in
            libusb-1.0.so.0 | libz.so.1 | libstdc++.so.6 | libgcc_s.so.1 | libm.so.6 | libc.so.6) ;;
            *) fail "$tool needs $lib" ;;
            esac
        done
        ! echo "$headers" | grep -qE 'RPATH|RUNPATH' || fail "$tool has a library path of its own"
    done
    echo "$depends" | grep -qE "(^|, )libusb-1.0-0( |,|$)" || fail "Depends lacks libusb-1.0-0"
    ! echo "$depends" | grep -qiE "barry|bjavaloader" || fail "Depends names another Barry: $depends"
    # Their source and licence, as the GPL asks.
    source=$resources/..
    for f in "$source"/third_party/barry/barry-*.tar.gz "$source"/third_party/barry/kestrix-*.patch \
        "$source/tools/build-bjavaloader.sh"; do
        cmp "$f" "$root/usr/share/doc/$name/barry/$(basename "$f")" || fail "the package lacks $(basename "$f")"
    done
    # Built with Kestrix's patch: the password comes through a descriptor, never an argument.
    "$root/usr/lib/kestrix/bjavaloader" -h 2>&1 | grep -q -- "-F fd" || fail "bjavaloader is not built with Kestrix's patch"
    grep -qF "kestrix-bjavaloader-password.patch" "$copyright" || fail "the copyright file does not name Kestrix's patch to Barry"
    grep -qxF "Files: third_party/barry/*" "$copyright" && grep -qxF "License: GPL-2+" "$copyright" ||
        fail "the copyright file does not give Barry's licence"
    grep -qF "/usr/share/common-licenses/GPL-2" "$copyright" || fail "the copyright file does not point at the GPL's text"
    tar -xzOf "$source"/third_party/barry/barry-*.tar.gz ./COPYING | cmp - "$source/third_party/barry/COPYING" ||
        fail "third_party/barry/COPYING is not the tarball's"
    ;;
*)
    [ ! -e "$root/usr/lib/udev" ] || fail "a udev rule in a package without bjavaloader"
    [ ! -e "$root/usr/lib/kestrix" ] || fail "Barry's tools in a package without bjavaloader"
    ! grep -q "GPL" "$copyright" || fail "the copyright file names the GPL, for no file of this package" ;;
esac
# The installed tree as a software centre sees it: the metainfo, its desktop entry, its icon.
appstreamcli validate-tree --no-net --strict --pedantic "$root"
echo "contents ok"
