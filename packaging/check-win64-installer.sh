#!/usr/bin/env bash
# Checks the Windows installer as an administrator's and a user's clean Windows would
# take it, under Wine in a fresh prefix (64-bit, with its 32-bit half) on a virtual X
# screen: a silent install that embeds a 32-bit loader found where the maker's JDE puts
# it; the Start-menu shortcut (started in Pictures) and the uninstall entry; a capture
# through the installed kestrix.exe; a silent upgrade that keeps the loader although its
# file is gone, and the settings; an install into a second folder, refused, and the
# uninstaller of a copy elsewhere, which leaves the installation's shortcut, entry and key;
# upgrades whose loader is refused, which change nothing;
# a silent upgrade and uninstall while Kestrix runs, which stop and change nothing; an
# uninstall that cannot delete a file, which says so and keeps itself and its entry, and
# then can be run again; a silent uninstall that removes what it installed, the captures'
# working folder and its own copy in the temporary folder, and leaves the screenshots; an
# install into a folder of /D=, which its upgrade keeps and its uninstall removes with the
# folder above it that it made; a loader that
# cannot be embedded in a first install, which leaves the simulated handheld.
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
# The exit status of the installer or uninstaller in `status`, without waiting for Wine
# to settle (a Kestrix may be running).
status_of() { # log-name program args...
    local log=$1
    shift
    status=0
    timeout 180 "$wine" "$@" >"$dir/$log.log" 2>&1 </dev/null || status=$?
}
# Every file of the program folder with its checksum: "left as it was" is this, unchanged.
folder_sums() { (cd "$1" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum); }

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

# A desktop shortcut the installed Kestrix has is ticked on an upgrade, and so it stays.
desktop_link() { find "$HOME/Desktop" "$profile/Desktop" -maxdepth 1 -name Kestrix.lnk 2>/dev/null | head -n1; }
setup_run upgrade-desktop /S /DESKTOP
[ -n "$(desktop_link)" ] || fail "upgrade with /DESKTOP: no desktop shortcut"
setup_run upgrade-keeps-desktop /S
[ -n "$(desktop_link)" ] || fail "upgrade: the desktop shortcut of the installed Kestrix went"
say "upgrade: the installed Kestrix's desktop shortcut ticked and kept"

# One Kestrix for each user: a silent install into a second folder is refused with status 5
# and changes nothing (the first would be left behind with the loader). An uninstaller of a
# copy elsewhere removes that copy's files, and leaves the shortcut, the entry and the key
# to the installation they belong to.
before=$(folder_sums "$inst")
status_of second-folder "$setup" /S '/D=C:\KestrixSecond'
settle
[ "$status" = 5 ] || fail "a second folder: exit status $status, not 5"
[ ! -e "$c/KestrixSecond" ] || fail "a second folder: something was installed there"
[ "$(folder_sums "$inst")" = "$before" ] || fail "a second folder: the installed Kestrix changed"
[ "$(reg_value 'HKCU\Software\Kestrix Setup' InstallDir)" = "$(reg_value "$uninstall_key" InstallLocation)" ] ||
    fail "a second folder: the installer's key and the entry name different folders"
cp -r "$inst" "$c/KestrixCopy"
status_of copy-uninstall "$c/KestrixCopy/uninstall.exe" /S '_?=C:\KestrixCopy'
settle
[ "$status" = 0 ] || fail "uninstalling a copy: exit status $status, not 0"
[ ! -e "$c/KestrixCopy/kestrix.exe" ] || fail "uninstalling a copy: its kestrix.exe is still there"
[ -f "$menu" ] || fail "uninstalling a copy: the Start-menu shortcut of the installed Kestrix went"
[ "$(reg_value "$uninstall_key" DisplayName)" = Kestrix ] || fail "uninstalling a copy: the uninstall entry went"
[ -n "$(reg_value 'HKCU\Software\Kestrix Setup' InstallDir)" ] || fail "uninstalling a copy: the installer's key went"
rm -rf "$c/KestrixCopy"
say "a second folder: refused with status 5; a copy's uninstaller left the installed Kestrix's shortcut, entry and key"

# An upgrade whose loader is refused (a mistyped path, a file that is no program) keeps the
# installed kestrix.exe with the loader it carries, and everything else, as it was.
before=$(folder_sums "$inst")
mkdir -p "$c/Downloads"
echo "not a program" >"$c/Downloads/JavaLoader.exe"
for bad in 'C:\Downloads\JavaLoadr.exe' 'C:\Downloads\JavaLoader.exe'; do
    status_of refused-upgrade "$setup" /S "/LOADER=$bad"
    settle
    [ "$status" = 2 ] || fail "refused upgrade ($bad): the installer's exit status is $status, not 2"
    [ "$(folder_sums "$inst")" = "$before" ] || fail "refused upgrade ($bad): the program folder changed"
    [ "$(reg_value 'HKCU\Software\Kestrix Setup' Loader)" = "$jde\\JavaLoader.exe" ] ||
        fail "refused upgrade ($bad): the loader's path was not kept"
done
capture refused-upgrade
say "refused upgrades: exit status 2, kestrix.exe and every file kept byte for byte, the loader still captures"

# Kestrix running from the folder: the silent upgrade and uninstall stop with status 3 and
# change nothing (no one is there to say whether it may be closed). The uninstaller runs in
# place (_?=), as its copy in the temporary folder would, so that its status is seen.
winst='C:\users\'$user'\AppData\Local\Programs\Kestrix'
WINEQT_QPA_PLATFORM=offscreen "$wine" "$winst\\kestrix.exe" >"$dir/running.log" 2>&1 </dev/null &
running=$!
# This Kestrix's own libraries, not another Wine program's elsewhere on the machine.
qt_mapped() { grep -qsF "$(realpath "$inst")/Qt6Core.dll" /proc/[0-9]*/maps; }
within 60 qt_mapped || fail "running: kestrix.exe did not start"
before=$(folder_sums "$inst")
status_of running-upgrade "$setup" /S
[ "$status" = 3 ] || fail "upgrade while Kestrix runs: exit status $status, not 3"
[ "$(folder_sums "$inst")" = "$before" ] || fail "upgrade while Kestrix runs: the program folder changed"
status_of running-uninstall "$inst/uninstall.exe" /S "_?=$winst"
[ "$status" = 3 ] || fail "uninstall while Kestrix runs: exit status $status, not 3"
[ "$(folder_sums "$inst")" = "$before" ] || fail "uninstall while Kestrix runs: the program folder changed"
[ -f "$menu" ] || fail "uninstall while Kestrix runs: the Start-menu shortcut is gone"
[ "$(reg_value "$uninstall_key" DisplayName)" = Kestrix ] || fail "uninstall while Kestrix runs: the uninstall entry is gone"
kill -0 "$running" 2>/dev/null || fail "Kestrix was closed"
"$wineserver" -k 2>/dev/null || true
settle
wait "$running" 2>/dev/null || true
say "Kestrix running: silent upgrade and uninstall exit with status 3, nothing changed"

# A file the uninstaller cannot delete (here its folder is made immutable): it says so in
# its status and keeps itself, the shortcut and the entry; once the file can go, it is run
# again and removes everything.
if chattr +i "$inst/platforms" 2>/dev/null; then
    frozen=$inst/platforms
    status_of undeletable "$inst/uninstall.exe" /S "_?=$winst"
    settle
    chattr -i "$frozen"
    frozen=
    [ "$status" = 4 ] || fail "uninstall with an undeletable file: exit status $status, not 4"
    [ -f "$inst/platforms/qwindows.dll" ] || fail "uninstall with an undeletable file: qwindows.dll went"
    [ ! -e "$inst/kestrix.exe" ] || fail "uninstall with an undeletable file: the other files were not deleted"
    [ -f "$inst/uninstall.exe" ] || fail "uninstall with an undeletable file: the uninstaller went"
    [ -f "$menu" ] || fail "uninstall with an undeletable file: the Start-menu shortcut went"
    [ "$(reg_value "$uninstall_key" DisplayName)" = Kestrix ] || fail "uninstall with an undeletable file: the uninstall entry went"
    say "an undeletable file: the uninstaller exits with status 4 and keeps itself, the shortcut and the entry"
else
    say "an undeletable file: not checked, this file system cannot make a folder immutable (chattr)"
fi

# A screenshot saved in the program folder is the user's, like those in Pictures.
cp "$(ls "$pictures"/*.jpg | head -n1)" "$inst/kxshot9.jpg"
saved=$(jpegs)
timeout 120 "$wine" "$inst/uninstall.exe" /S >"$dir/uninstall.log" 2>&1 </dev/null || fail "the uninstaller failed"
# It goes on from a copy of itself in the temporary folder.
within 60 test ! -e "$inst/uninstall.exe" || fail "uninstall: uninstall.exe is still there"
settle
left=$(cd "$inst" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./kxshot9.jpg " ] || fail "uninstall: left in the program folder: $left"
[ ! -e "$menu" ] || fail "uninstall: the Start-menu shortcut is still there"
[ -z "$(reg_value "$uninstall_key" DisplayName)" ] || fail "uninstall: the uninstall entry is still there"
[ -z "$(reg_value 'HKCU\Software\Kestrix Setup' InstallDir)" ] || fail "uninstall: the installer's key is still there"
[ "$(jpegs)" -eq "$saved" ] || fail "uninstall: screenshots in Pictures are gone"
[ ! -e "$profile/AppData/Local/cache/kestrix" ] || fail "uninstall: the captures' working folder is still there"
[ ! -e "$profile/AppData/Local/kestrix" ] || fail "uninstall: left %LOCALAPPDATA%\\kestrix: $(ls -A "$profile/AppData/Local/kestrix" | tr '\n' ' ')"
[ -z "$(desktop_link)" ] || fail "uninstall: the desktop shortcut it made is still there"
temp=$(timeout 60 "$wine" winepath -u "$(timeout 60 "$wine" cmd /c echo %TEMP% 2>/dev/null | tr -d '\r')" 2>/dev/null)
[ -d "$temp" ] || fail "uninstall: Wine's temporary folder was not found ($temp)"
copies() { [ -z "$(find "$temp" -maxdepth 1 -iname '~nsu*.tmp')" ]; }
within 60 copies || fail "uninstall: its copy is still in the temporary folder: $(cd "$temp" && ls -d ~nsu*)"
say "silent uninstall: only the installed files went; the screenshots stayed; no working folder or copy of itself left"

# /D= installs elsewhere (a path with spaces, the rest of the line); an upgrade without it
# keeps that folder, and the uninstaller there removes it with the folder above it that
# the install made. Unquoted, as an administrator types it: Wine would quote one word with
# spaces, so the path goes as three.
other_unix="$c/Kestrix Test/Program Folder"
setup_run install-elsewhere /S '/D=C:\Kestrix' 'Test\Program' Folder
[ -f "$other_unix/kestrix.exe" ] && [ -f "$other_unix/uninstall.exe" ] || fail "/D=: nothing installed in C:\Kestrix Test\Program Folder"
[ ! -e "$inst/kestrix.exe" ] || fail "/D=: installed in the default folder too"
[ "$(reg_value "$uninstall_key" InstallLocation)" = 'C:\Kestrix Test\Program Folder' ] || fail "/D=: the uninstall entry names another folder"
setup_run upgrade-elsewhere /S
[ ! -e "$inst/kestrix.exe" ] || fail "/D=: the upgrade went to the default folder"
timeout 120 "$wine" "$other_unix/uninstall.exe" /S >"$dir/uninstall-elsewhere.log" 2>&1 </dev/null || fail "/D=: the uninstaller failed"
within 60 test ! -e "$other_unix" || fail "/D=: the uninstaller left $(ls "$other_unix" | tr '\n' ' ')"
within 30 test ! -e "$c/Kestrix Test" || fail "/D=: the uninstaller left the empty folder C:\Kestrix Test it made"
settle
[ -z "$(reg_value "$uninstall_key" DisplayName)" ] || fail "/D=: the uninstall entry is still there"
say "/D=: installed, upgraded and uninstalled in C:\Kestrix Test\Program Folder, the folder it made above it removed too"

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
