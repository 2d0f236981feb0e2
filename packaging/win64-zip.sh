#!/usr/bin/env bash
# Makes kestrix-VERSION-win64.zip from a Windows build's program folder: the
# program, kestrix-embed, a README in Chinese and English and the licence texts
# of everything in it. Prints the zip's path.
#   packaging/win64-zip.sh BUILD_WINDOWS_DIR OUT_DIR
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
out=$(realpath -m "$2")
dist=$build/dist

cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
version=$(cache_value CMAKE_PROJECT_VERSION)
IFS=';' read -r qt jpeg <<<"$(cache_value KESTRIX_WINDOWS_DEPS)"
[ -n "$version" ] && [ -d "$qt" ] && [ -d "$jpeg" ] && [ -f "$dist/kestrix.exe" ] ||
    { echo "win64-zip: $build is not a finished Windows build" >&2; exit 1; }
# build-deps.sh keeps Debian's source packages beside the builds.
debsrc=$(dirname "$qt")/src
qt_version=$(basename "$qt" | cut -d- -f2)
name=kestrix-$version-win64

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
top=$stage/$name
mkdir -p "$top"
cp -r "$dist"/. "$top/"

# Notepad shows UTF-8 right only with a byte order mark; Windows text has CRLF.
{ printf '\357\273\277'; sed "s/@VERSION@/$version/g; s/\$/\r/" "$src/packaging/README-win64.txt"; } >"$top/README.txt"

lic=$top/licenses
mkdir -p "$lic/Kestrix" "$lic/Qt" "$lic/libjpeg-turbo" "$lic/MinGW-w64"
sed 's/$/\r/' "$src/LICENSE" >"$lic/Kestrix/LICENSE.txt"

# Qt: the licence texts of its source, and Debian's record of every licence in
# it (the zlib, libpng, FreeType, HarfBuzz, PCRE2 and other code built into the DLLs).
qt_orig=$(ls "$debsrc"/qt6-base_"$qt_version"*.orig.tar.* | head -n1)
qt_debian=$(ls "$debsrc"/qt6-base_"$qt_version"*.debian.tar.* | head -n1)
qt_dsc=$(ls "$debsrc"/qt6-base_"$qt_version"*.dsc | head -n1)
mkdir "$stage/qt"
tar -xf "$qt_orig" -C "$stage/qt" --strip-components=1 --wildcards \
    '*/LICENSES/LGPL-3.0-only.txt' '*/LICENSES/GPL-3.0-only.txt'
cp "$stage"/qt/LICENSES/LGPL-3.0-only.txt "$stage"/qt/LICENSES/GPL-3.0-only.txt "$lic/Qt/"
tar -xf "$qt_debian" -C "$stage" debian/copyright
cp "$stage/debian/copyright" "$lic/Qt/debian-copyright.txt"
qt_debversion=$(sed -n 's/^Version: //p' "$qt_dsc")
cat >"$lic/Qt/SOURCE.txt" <<EOF
Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll, platforms/qwindows.dll and
styles/qwindowsvistastyle.dll are Qt $qt_version (qtbase), used under the GNU
LGPL version 3 (LGPL-3.0-only.txt, which builds on GPL-3.0-only.txt).
debian-copyright.txt lists the licences of all of qtbase's source, including
the third-party code built into these DLLs.

They were built with MinGW-w64, unchanged, from the upstream source in
Debian's source package qt6-base $qt_debversion (Debian 12 "bookworm"): its
.orig tarball, without Debian's own patches. Get it on Debian with
  apt-get source qt6-base=$qt_debversion
or from Debian's package archive and its snapshot archive.
You may replace these DLLs with your own build of the same Qt version.

translations/qtbase_zh_CN.qm is Qt's own Chinese catalogue for qtbase, from
Debian's binary package qt6-translations-l10n $(dpkg-query -W -f='${Version}' qt6-translations-l10n)
(source package qt6-translations), under the licences that
qt6-translations-copyright.txt names.
EOF
cp /usr/share/doc/qt6-translations-l10n/copyright "$lic/Qt/qt6-translations-copyright.txt"

cp "$jpeg"/share/doc/libjpeg-turbo/LICENSE.md "$jpeg"/share/doc/libjpeg-turbo/README.ijg "$lic/libjpeg-turbo/"

# The MinGW-w64 runtime DLLs: the copyright file of the Debian package each
# comes from (GCC's names the GPL-3.0 with the GCC Runtime Library Exception),
# and the GPL text those files refer to.
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    path=$(realpath "$(x86_64-w64-mingw32-g++-posix -print-file-name="$dll")")
    pkg=$(dpkg -S "$path" | head -n1 | cut -d: -f1)
    [ -f "$lic/MinGW-w64/$pkg-copyright.txt" ] ||
        cp "/usr/share/doc/$pkg/copyright" "$lic/MinGW-w64/$pkg-copyright.txt"
    echo "$dll: $pkg"
done >"$lic/MinGW-w64/FILES.txt"
cp /usr/share/common-licenses/GPL-3 "$lic/MinGW-w64/GPL-3.txt"

# Sorted entries, fixed times and no owner fields: the same folder gives the same zip.
epoch=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null || echo 1767225600)}
find "$stage/$name" -exec touch -h -d "@$epoch" {} +
mkdir -p "$out"
rm -f "$out/$name.zip"
(cd "$stage" && find "$name" -type f | LC_ALL=C sort | TZ=UTC zip -X -D -9 -q "$out/$name.zip" -@)
echo "$out/$name.zip"
