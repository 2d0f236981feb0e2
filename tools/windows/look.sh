#!/usr/bin/env bash
# Shows the Windows build under Wine on a virtual X screen, with the windows
# platform plugin, takes one capture from the simulated handheld (the space key
# on the focused capture button) and saves a picture of the window:
#   tools/windows/look.sh OUT.png
# Needs ./dev windows first (build-windows/dist and its Wine prefix) and xdotool.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(realpath -m "${1:-shot-windows.png}")
build=$PWD/build-windows
wine=/usr/lib/wine/wine64
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Wine has no Windows fonts of its own here: the dialog and caption fonts become
# the CJK font, as on a Chinese Windows.
for face in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Segoe UI" "Microsoft YaHei" "SimSun"; do
    "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
done

# A first run: no stored folder, name or number.
"$wine" reg delete 'HKCU\Software\kestrix' /f >/dev/null 2>&1 || true

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 800x400x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
sleep 2
export DISPLAY=$display
home=$(mktemp -d)
mkdir "$home/pics"
(cd "$home/pics" && "$wine" explorer /desktop=kestrix,800x400 "$build/dist/kestrix.exe" >/dev/null 2>&1) &
sleep 12
xdotool key space
sleep 4
import -window root "$out"
/usr/lib/wine/wineserver -k 2>/dev/null || true
rm -rf "$home"
echo "saved $out"
