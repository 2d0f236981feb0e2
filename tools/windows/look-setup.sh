#!/usr/bin/env bash
# Clicks through the installer and the uninstaller as a user does, under Wine in a fresh
# prefix on a virtual X screen, with JavaLoader.exe of two BlackBerry JDE versions
# installed and a file of that name on PATH that is no program (in a folder of a long
# Chinese name), in English (a Windows of any language but Chinese) or in Chinese, and
# saves a picture of each page that matters in OUTDIR:
#   kestrix-setup-welcome.png   the welcome page (in English: Kestrix itself is Chinese)
#   kestrix-setup-folder.png    the folder page, with the per-user default
#   kestrix-setup-character.png the message for a folder typed with "?"
#   kestrix-setup-loader.png    the loader page, the newest JavaLoader.exe chosen
#   kestrix-setup-refused.png   the message for a loader kestrix-embed refuses
#   kestrix-setup-running.png   the uninstaller asking to close the Kestrix that runs
#   kestrix-setup-removed.png   the uninstaller's last page
# On the way it checks what only the pages show: the folder page refuses a folder with "?"
# or ":" (past the drive) with a message, and stays, also after Back and Next, and tells a
# drive that is not there; the loader page keeps the entry chosen
# (the simulated handheld, then the older JDE's loader) across Back and Next; the one on
# PATH is refused with a message when Install is clicked, the page stays and nothing is
# installed; the folder typed on the folder page is where Kestrix goes, with the loader
# chosen last; Kestrix started from the last page is closed by the uninstaller once OK is
# clicked, which then removes everything.
#   tools/windows/look-setup.sh [--chinese] OUTDIR [SETUP.exe [LOADER.exe]]
# Needs ./dev package first (the installer) and xdotool; the locale it runs Wine in is made
# for the run when the machine lacks it (localedef).
set -euo pipefail
cd "$(dirname "$0")/../.."
language=en_US.UTF-8
if [ "${1:-}" = --chinese ]; then
    language=zh_CN.UTF-8
    shift
fi
out=$(realpath -m "${1:?usage: look-setup.sh [--chinese] OUTDIR [SETUP.exe [LOADER.exe]]}")
setup=$(realpath "${2:-$(ls build-package/packages/kestrix-*-setup.exe | head -n1)}")
loader=$(realpath "${3:-build-windows/tests/kestrix-test-javaloader32.exe}")
mkdir -p "$out"
check=look-setup
. packaging/wine-check.sh
# Wine takes the language from these, and the characters of file names from the locale
# itself: in the C locale it falls back to without it, no folder can have Chinese characters.
# One the machine lacks is made for this run.
if [ "$(LC_ALL=$language locale charmap 2>/dev/null)" != UTF-8 ]; then
    mkdir -p "$dir/locale"
    localedef -i "${language%.UTF-8}" -f UTF-8 "$dir/locale/$language" >"$dir/localedef.log" 2>&1 ||
        [ -e "$dir/locale/$language/LC_CTYPE" ] ||
        fail "the locale $language is not on this machine and localedef could not make it (package locales)"
    export LOCPATH=$dir/locale
    [ "$(LC_ALL=$language locale charmap 2>/dev/null)" = UTF-8 ] || fail "the locale $language made here does not work"
    say "made the locale $language for this run"
fi
{ export HOME=$dir/home LANG=$language LC_ALL=$language; } 2>/dev/null
mkdir -p "$HOME"
start_wine
# Wine has no Windows fonts of its own here: for Chinese the dialog fonts become the CJK font;
# in English they take the Chinese characters (of kestrix-embed's messages) from it, as
# Windows links its own CJK font.
if [ "$language" = zh_CN.UTF-8 ]; then
    for face in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Segoe UI" "Microsoft YaHei" "SimSun"; do
        "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
    done
else
    for face in "Tahoma" "MS Shell Dlg" "MS Shell Dlg 2" "Segoe UI"; do
        "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' /v "$face" /t REG_MULTI_SZ \
            /d "wqy-microhei.ttc,WenQuanYi Micro Hei" /f >/dev/null 2>&1
    done
fi
c=$WINEPREFIX/drive_c
for jde in "BlackBerry JDE 4.7.0" "BlackBerry JDE 5.0.0"; do
    bin="$c/Program Files (x86)/Research In Motion/$jde/bin"
    mkdir -p "$bin"
    cp "$loader" "$bin/JavaLoader.exe"
done
# And one on PATH that is no program, in a folder of a long Chinese name.
tools='C:\工具 目录\随 BlackBerry 设备附带的一些工具，放在一个名字很长很长的文件夹里'
tools_unix="$c/工具 目录/随 BlackBerry 设备附带的一些工具，放在一个名字很长很长的文件夹里"
mkdir -p "$tools_unix"
echo "not a program" >"$tools_unix/JavaLoader.exe"
older='C:\Program Files (x86)\Research In Motion\BlackBerry JDE 4.7.0\bin\JavaLoader.exe'
target_unix="$c/Kestrix GUI"

# The wizard's window ("Kestrix Setup", "Kestrix 安装", ...; Kestrix's own is named otherwise),
# and a message box of it: another window of the same name.
wizards() { xdotool search --onlyvisible --name "^Kestrix" 2>/dev/null || true; }
wizard_shown() { [ -n "$(wizards)" ]; }
message() { wizards | grep -vx "$w" | head -n1; }
message_shown() { [ -n "$(message)" ]; }
key() { xdotool key --window "$1" "${@:2}" 2>/dev/null; }
# A page is drawn a moment after the click that brings it: it is there once two pictures
# of the window, a second apart, are the same.
page() {
    local before="" now end=$((SECONDS + 30))
    sleep 0.5
    while [ "$SECONDS" -lt "$end" ]; do
        now=$(import -window "$w" rgb:- 2>/dev/null | md5sum)
        [ "$now" != "$before" ] || return 0
        before=$now
        sleep 1
    done
    fail "the wizard's window did not settle"
}
picture() { import -window "$1" "$out/$2"; }
# Kestrix's Back button, where the wizard's layout puts it (579 x 361 at 96 dpi).
back() {
    local size width height
    size=$(xdotool getwindowgeometry "$w" | sed -n 's/.*Geometry: //p')
    width=${size%x*} height=${size#*x}
    xdotool mousemove --window "$w" $((width * 335 / 579)) $((height * 338 / 361)) click 1
}
# The loader list's selected entry, as the top and height of the highlighted band (the
# selection colour is the only strong blue left of the header icon).
band() { # picture
    convert "$1" -crop 400x240+30+60 +repage -scale 1x240! -depth 8 txt:- |
        sed -n 's/^0,\([0-9]*\): *(\([0-9.]*\),\([0-9.]*\),\([0-9.]*\).*/\1 \2 \4/p' |
        awk '$3 - $2 > 100 { if (top == "") top = $1; last = $1 } END { if (top != "") print top + 60, last - top + 1 }'
}

# The number of the selected entry, counted from the first one's band.
entry() { # picture
    local selected
    selected=$(band "$1")
    [ -z "$selected" ] || echo $(((${selected%% *} - top + height / 2) / height))
}

WINEPATH=$tools "$wine" "$setup" >"$dir/setup.log" 2>&1 &
within 30 wizard_shown || fail "the installer's window did not appear"
w=$(wizards | head -n1)
page
picture "$w" kestrix-setup-welcome.png
# Welcome, licence: Enter is Next on each; then the components.
for _ in 1 2 3; do
    key "$w" Return
    page
done
picture "$w" kestrix-setup-folder.png
# A folder no path can hold ("C:\K?" and "C:\K:") is refused with a message, not cut
# down to another one; the page stays. Typed as a user would (xdotool's own typing loses
# the shift key here).
first=1
for bad in slash semicolon; do
    key "$w" ctrl+a BackSpace
    key "$w" shift+c shift+semicolon backslash shift+k "shift+$bad"
    key "$w" Return
    within 10 message_shown || fail "folder page: no message for a folder with the character of shift+$bad"
    m=$(message)
    if [ -n "$first" ]; then
        sleep 1
        picture "$m" kestrix-setup-character.png
        first=
    fi
    key "$m" Return
    within 10 sh -c "! xdotool search --onlyvisible --name '^Kestrix' | grep -qx '$m'" || fail "folder page: the message did not close"
done
say "folder page: a folder with ? or : refused with a message"
# Each way forward checks the folder: after Back and Next it is still the one typed, and
# refused again, not cut down to another. A drive that is not there is told, not greyed out.
refused() { # what
    within 10 message_shown || fail "folder page: no message for $1"
    m=$(message)
    key "$m" Return
    within 10 sh -c "! xdotool search --onlyvisible --name '^Kestrix' | grep -qx '$m'" || fail "folder page: the message for $1 did not close"
}
key "$w" ctrl+a BackSpace
key "$w" shift+c shift+semicolon backslash shift+k shift+slash
key "$w" Return
refused "C:\\K?"
back
page
key "$w" Return
page
key "$w" Return
refused "C:\\K? after Back and Next"
key "$w" ctrl+a BackSpace
key "$w" shift+q shift+semicolon backslash shift+k e s t r i x
key "$w" Return
refused "a drive that is not there (Q:)"
say "folder page: refused again after Back and Next; a missing drive told with a message"
key "$w" ctrl+a BackSpace
key "$w" shift+c shift+semicolon backslash shift+k e s t r i x space shift+g shift+u shift+i
key "$w" Return
# The loader page is drawn after the search: once an entry is selected.
selected() { import -window "$w" "$dir/page.png" && [ -n "$(band "$dir/page.png")" ]; }
within 30 selected || fail "loader page: no entry is selected"
page
picture "$w" kestrix-setup-loader.png
read -r top height < <(band "$out/kestrix-setup-loader.png")
click_entry() { xdotool mousemove --window "$w" 200 $((top + height * $1 + height / 2)) click 1; }
# The entries: the newest loader, the older one, the one on PATH, the simulated handheld.
for row in 3 1; do
    click_entry "$row"
    sleep 0.5
    import -window "$w" "$dir/chosen.png"
    back
    page
    key "$w" Return
    page
    import -window "$w" "$dir/again.png"
    [ "$(entry "$dir/chosen.png")" = "$row" ] || fail "loader page: entry $row was not selected by the click"
    [ "$(entry "$dir/again.png")" = "$row" ] || fail "loader page: entry $row was not kept across Back and Next"
done
say "loader page: the simulated handheld and then the older loader kept across Back and Next"

# The loader on PATH is refused when Install is clicked: a message, and the page stays.
click_entry 2
sleep 0.5
key "$w" Return
within 30 message_shown || fail "loader page: no message for a loader that is no program"
m=$(message)
sleep 1
picture "$m" kestrix-setup-refused.png
key "$m" Return
within 10 sh -c "! xdotool search --onlyvisible --name '^Kestrix' | grep -qx '$m'" || fail "loader page: the message did not close"
page
import -window "$w" "$dir/again.png"
[ "$(entry "$dir/again.png")" = 2 ] || fail "loader page: the page did not stay after the refusal"
[ ! -e "$target_unix" ] || fail "loader page: something was installed before the loader was tried"
say "loader page: a loader that is no program is refused there, nothing installed"
click_entry 1
sleep 0.5
key "$w" Return
installed() { [ -f "$target_unix/uninstall.exe" ] && [ -n "$(reg_value 'HKCU\Software\Kestrix Setup' Loader)" ]; }
reg_value() { timeout 60 "$wine" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z]* *//p"; }
within 120 installed || fail "the installation did not finish in C:\\Kestrix GUI"
[ -z "$(find "$c/users" -path '*/Programs/Kestrix/kestrix.exe')" ] || fail "folder page: Kestrix went to the default folder as well"
[ "$(reg_value 'HKCU\Software\Kestrix Setup' Loader)" = "$older" ] || fail "the loader chosen last was not the one installed"
say "folder page: installed in C:\\Kestrix GUI with the loader chosen last"
# The last page, known by the picture down its left side, as the first.
side_picture() {
    import -window "$w" "$dir/page.png" &&
        awk "BEGIN { exit !($(convert "$dir/page.png" -crop 100x200+20+60 -format '%[fx:mean.b-mean.r]' info:) > 0.2) }"
}
within 60 side_picture || fail "the installer's last page did not appear"
page
# Finish, with "Run Kestrix" ticked.
key "$w" Return
# By the start of its title: Wine gives the window's X name in the prefix's language, where
# the Chinese characters of the title may not survive.
kestrix_shown() { [ -n "$(xdotool search --onlyvisible --name '^BlackBerry' 2>/dev/null)" ]; }
within 60 kestrix_shown || fail "Kestrix did not start from the last page"
within 30 sh -c '! xdotool search --onlyvisible --name "^Kestrix" >/dev/null 2>&1' || fail "the installer did not end"

"$wine" 'C:\Kestrix GUI\uninstall.exe' >"$dir/uninstall.log" 2>&1 &
within 30 wizard_shown || fail "the uninstaller's window did not appear"
w=$(wizards | head -n1)
page
key "$w" Return
within 30 message_shown || fail "the uninstaller did not ask to close Kestrix"
m=$(message)
sleep 1
picture "$m" kestrix-setup-running.png
key "$m" Return
kestrix_gone() { ! kestrix_shown; }
within 30 kestrix_gone || fail "Kestrix was not closed"
within 60 test ! -e "$target_unix" || fail "the uninstaller left $(ls "$target_unix" | tr '\n' ' ')"
entry_gone() { [ -z "$(reg_value 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kestrix' DisplayName)" ]; }
within 30 entry_gone || fail "the uninstall entry is still there"
page
picture "$w" kestrix-setup-removed.png
say "uninstall: Kestrix closed on OK, then everything removed"
key "$w" Return
echo "saved $out/kestrix-setup-{welcome,folder,character,loader,refused,running,removed}.png"
