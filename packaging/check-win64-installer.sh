#!/usr/bin/env bash
# Checks the Windows installer as an administrator's and a user's clean Windows would
# take it, under Wine in a fresh prefix (64-bit, with its 32-bit half) on a virtual X
# screen: a silent install that embeds a 32-bit loader found where the maker's JDE puts
# it; the Start-menu shortcut (started in Pictures) and the uninstall entry; a capture
# through the installed kestrix.exe; a silent upgrade that keeps the loader although its
# file is gone, and the settings; a silent uninstall that removes what it installed and
# leaves the screenshots; a loader that cannot be embedded, which leaves the simulated
# handheld.
#   packaging/check-win64-installer.sh SETUP.exe LOADER32.exe
set -euo pipefail
setup=$(realpath "$1")
loader=$(realpath "$2")
title='BlackBerry 屏幕抓图工具'
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrix'
check=check-win64-installer
. "$(dirname "$(realpath "$0")")/wine-check.sh"

# Wine links the profile's Pictures, Desktop and other folders into the home: one of its own,
# so the host's home is never touched.
export HOME=$dir/home XDG_CONFIG_HOME=$dir/home/.config
mkdir -p "$HOME/Pictures" "$HOME/Desktop"
start_wine
c=$WINEPREFIX/drive_c
[ -d "$c/windows/syswow64" ] || fail "the prefix has no 32-bit half (wine32)"
profile=$(echo "$c"/users/*/AppData/Local)
profile=${profile%/AppData/Local}
user=$(basename "$profile")
inst=$profile/AppData/Local/Programs/Kestrix
menu=$profile/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/Kestrix.lnk
# Wine links it into the test home, though not every time: a folder of the prefix
# instead is just as much the Pictures folder the shortcuts start in.
mkdir -p "$profile/Pictures"
pictures=$(realpath "$profile/Pictures")

reg_value() { # key name: the value's data, "" when absent
    timeout 60 "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
        sed -n "s/^ *$2 *REG_[A-Z]* *//p"
}
setup_run() { # log-name args...: the installer, to its end
    local log=$1
    shift
    timeout 180 "$wine" "$setup" "$@" >"$dir/$log.log" 2>&1 </dev/null || fail "$log: the installer failed ($?)"
    settle
}

# The maker's tools put JavaLoader.exe here; a path with spaces, under Program Files (x86).
jde='C:\Program Files (x86)\Research In Motion\BlackBerry JDE 4.7.0\bin'
jde_unix="$c/Program Files (x86)/Research In Motion/BlackBerry JDE 4.7.0/bin"
mkdir -p "$jde_unix"
cp "$loader" "$jde_unix/JavaLoader.exe"

start=$SECONDS
setup_run install /S "/LOADER=$jde\\JavaLoader.exe"
for f in kestrix.exe kestrix-embed.exe uninstall.exe README.txt licenses/Kestrix/LICENSE.txt platforms/qwindows.dll; do
    [ -f "$inst/$f" ] || fail "install: no $f in $inst"
done
[ -f "$menu" ] || fail "install: no Start-menu shortcut"
# The shortcut starts Kestrix in the Pictures folder (its first save folder).
strings -el "$menu" | grep -q "Pictures" || fail "install: the shortcut does not start in Pictures"
[ "$(reg_value "$uninstall_key" DisplayName)" = Kestrix ] || fail "install: no uninstall entry"
for v in DisplayVersion Publisher DisplayIcon UninstallString EstimatedSize; do
    [ -n "$(reg_value "$uninstall_key" "$v")" ] || fail "install: the uninstall entry has no $v"
done
say "silent install: $(du -sh "$inst" | cut -f1) in $(basename "$inst"), Start-menu shortcut, uninstall entry $(reg_value "$uninstall_key" DisplayName) $(reg_value "$uninstall_key" DisplayVersion) by $(reg_value "$uninstall_key" Publisher)"

shots=$pictures
# Starts the installed kestrix.exe as its shortcut does (in Pictures, where it saves
# at first), checks its title says it captures from a real loader, and captures.
capture() { # run-name
    local run=$1 before w pid
    before=$(jpegs)
    (cd "$pictures" && "$wine" "$inst/kestrix.exe" >"$dir/$run.log" 2>&1 </dev/null) 2>/dev/null &
    pid=$!
    within 60 shown "$title" || {
        shown "$title（演示）" && fail "$run: the window says it is a demonstration"
        fail "$run: the Kestrix window did not appear"
    }
    w=$(window "$title")
    click_capture "$run" "$w" more_jpegs_than "$before"
    local new
    new=$(ls -t "$pictures"/*.jpg | head -n1)
    identify -format '%m %wx%h' "$new" | grep -qx 'JPEG 480x360' || fail "$run: $(basename "$new") is no 480x360 JPEG"
    say "$run: the 32-bit loader saved $(basename "$new") in Pictures ($clicks click(s))"
    "$wineserver" -k 2>/dev/null || true
    settle
    wait "$pid" 2>/dev/null || true
}
capture installed
[ "$(reg_value 'HKCU\SOFTWARE\kestrix' jishu)" = 1 ] || fail "the capture counter was not stored"

# The upgrade takes the loader from the installed program: its file is gone by now.
rm -rf "$c/Program Files (x86)/Research In Motion"
setup_run upgrade /S
[ "$(reg_value 'HKCU\Software\Kestrix Setup' Loader)" = "$jde\\JavaLoader.exe" ] ||
    fail "upgrade: the loader's path was not kept"
[ "$(reg_value 'HKCU\SOFTWARE\kestrix' jishu)" = 1 ] || fail "upgrade: the settings were not kept"
capture upgraded
say "silent upgrade: the loader and the settings kept"

# A screenshot saved in the program folder is the user's, like those in Pictures.
cp "$(ls "$pictures"/*.jpg | head -n1)" "$inst/kxshot9.jpg"
timeout 120 "$wine" "$inst/uninstall.exe" /S >"$dir/uninstall.log" 2>&1 </dev/null || fail "the uninstaller failed"
# It goes on from a copy of itself in the temporary folder.
within 60 test ! -e "$inst/uninstall.exe" || fail "uninstall: uninstall.exe is still there"
settle
left=$(cd "$inst" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./kxshot9.jpg " ] || fail "uninstall: left in the program folder: $left"
[ ! -e "$menu" ] || fail "uninstall: the Start-menu shortcut is still there"
[ -z "$(reg_value "$uninstall_key" DisplayName)" ] || fail "uninstall: the uninstall entry is still there"
[ -z "$(reg_value 'HKCU\Software\Kestrix Setup' InstallDir)" ] || fail "uninstall: the installer's key is still there"
[ "$(jpegs)" -eq 2 ] || fail "uninstall: screenshots in Pictures are gone"
say "silent uninstall: only the installed files went; the screenshots stayed"

# A loader kestrix-embed refuses: the installer says so in its exit status and leaves
# a whole Kestrix with the simulated handheld, whose window says it is a demonstration.
mkdir -p "$jde_unix"
echo "not a program" >"$jde_unix/JavaLoader.exe"
status=0
timeout 180 "$wine" "$setup" /S "/LOADER=$jde\\JavaLoader.exe" >"$dir/refused.log" 2>&1 </dev/null || status=$?
settle
[ "$status" = 2 ] || fail "refused loader: the installer's exit status is $status, not 2"
[ "$(reg_value 'HKCU\Software\Kestrix Setup' Loader)" = "" ] || fail "refused loader: its path was remembered"
(cd "$pictures" && "$wine" "$inst/kestrix.exe" >"$dir/refused-run.log" 2>&1 </dev/null) 2>/dev/null &
within 60 shown "$title（演示）" || fail "refused loader: no Kestrix window saying it is a demonstration"
"$wineserver" -k 2>/dev/null || true
settle
say "refused loader: exit status 2, Kestrix installed with the simulated handheld"
say "ok ($((SECONDS - start)) s after the prefix was made)"
