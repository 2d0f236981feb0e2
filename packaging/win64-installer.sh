#!/usr/bin/env bash
# Makes kestrix-VERSION-setup.exe with NSIS from the program folder of the Windows
# zip (the same files, README and licences), beside the zip. Prints its path.
#   packaging/win64-installer.sh ZIP BUILD_WINDOWS_DIR
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
zip=$(realpath "$1")
build=$(realpath "$2")
helper=$build/tools/kestrix-setup-helper.exe
icon=$build/resources/kestrix.ico
[ -f "$helper" ] && [ -f "$icon" ] || { echo "win64-installer: $build is not a finished Windows build" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
unzip -q "$zip" -d "$stage/zip"
program=$(echo "$stage"/zip/*/)
program=${program%/}
name=$(basename "$program")          # kestrix-VERSION-win64
version=${name#kestrix-}
version=${version%-win64}
out=$(dirname "$zip")/kestrix-$version-setup.exe

# The files to install and, for the uninstaller, to delete: exactly these, folders
# removed only when they are left empty. kestrix.exe and kestrix-embed.exe are not in
# the list to install: the script takes them from PROGRAM, unpacks them apart and puts
# the loader in before anything of an installed Kestrix is replaced.
nsis_path() { printf '%s' "${1//\//\\}"; }
{
    (cd "$program" && find . -type d | LC_ALL=C sort) | while read -r dir; do
        dir=${dir#.}
        echo "SetOutPath \"\$INSTDIR$(nsis_path "$dir")\""
        (cd "$program$dir" && find . -maxdepth 1 -type f | LC_ALL=C sort) | while read -r f; do
            case $dir/${f#./} in /kestrix.exe | /kestrix-embed.exe) continue ;; esac
            echo "File \"$(nsis_path "$program$dir/${f#./}")\""
        done
    done
} >"$stage/install.nsh"
# The same files for the setup helper, which tells what keeps them from being replaced.
(cd "$program" && find . -type f | LC_ALL=C sort) | while read -r f; do
    nsis_path "${f#./}"
    printf '\r\n'
done >"$stage/files.txt"
{
    (cd "$program" && find . -type f | LC_ALL=C sort) | while read -r f; do
        echo "Delete \"\$INSTDIR\\$(nsis_path "${f#./}")\""
    done
    (cd "$program" && find . -mindepth 1 -type d | LC_ALL=C sort -r) | while read -r d; do
        echo "RMDir \"\$INSTDIR\\$(nsis_path "${d#./}")\""
    done
} >"$stage/uninstall.nsh"
size_kb=$(du -sk "$program" | cut -f1)
staged_kb=$(du -ck "$program/kestrix.exe" "$program/kestrix-embed.exe" | tail -n1 | cut -f1)

# The helper is unpacked at every run of the installer: without its symbols. strip stamps
# the file with the time; the last commit's time keeps the installer reproducible.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$src" log -1 --format=%ct 2>/dev/null || echo 0)} \
    x86_64-w64-mingw32-strip -o "$stage/kestrix-setup-helper.exe" "$helper"
# The licence page shows the zip's LICENSE.txt, already Windows text.
makensis -V2 -INPUTCHARSET UTF8 \
    -DVERSION="$version" -DOUTFILE="$out" -DICON="$icon" -DLICENSE="$program/licenses/Kestrix/LICENSE.txt" \
    -DHELPER="$stage/kestrix-setup-helper.exe" -DFILELIST="$stage/files.txt" -DPROGRAM="$program" -DFILES="$stage/install.nsh" -DUNFILES="$stage/uninstall.nsh" -DSIZE_KB="$size_kb" -DSTAGED_KB="$staged_kb" \
    "$src/packaging/kestrix.nsi" >&2
echo "$out"
