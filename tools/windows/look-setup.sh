#!/usr/bin/env bash
# Shows the installer's loader page as a Chinese Windows user sees it, under Wine
# in a fresh prefix on a virtual X screen, with JavaLoader.exe of two BlackBerry JDE
# versions installed, and saves a picture of it:
#   tools/windows/look-setup.sh OUT.png [SETUP.exe [LOADER.exe]]
# Needs ./dev package first (the installer) and xdotool.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=$(realpath -m "${1:-setup-loader.png}")
setup=$(realpath "${2:-$(ls build-package/packages/kestrix-*-setup.exe | head -n1)}")
loader=$(realpath "${3:-build-windows/tests/kestrix-test-javaloader32.exe}")
check=look-setup
. packaging/wine-check.sh
# Wine takes the language from these, whether or not the host has the locale.
{ export HOME=$dir/home LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8; } 2>/dev/null
mkdir -p "$HOME"
start_wine
# Wine has no Windows fonts of its own here: the dialog fonts become the CJK font.
for face in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Segoe UI" "Microsoft YaHei" "SimSun"; do
    "$wine" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ /d "WenQuanYi Micro Hei" /f >/dev/null 2>&1
done
for jde in "BlackBerry JDE 4.7.0" "BlackBerry JDE 5.0.0"; do
    bin="$WINEPREFIX/drive_c/Program Files (x86)/Research In Motion/$jde/bin"
    mkdir -p "$bin"
    cp "$loader" "$bin/JavaLoader.exe"
done
"$wine" "$setup" >/dev/null 2>&1 &
# Its title is "Kestrix 安装".
setup_window() { xdotool search --onlyvisible --name "^Kestrix" 2>/dev/null | head -n1; }
setup_shown() { [ -n "$(setup_window)" ]; }
within 30 setup_shown || fail "the installer's window did not appear"
w=$(setup_window)
sleep 2
# Welcome, licence, components: Enter is Next on each.
for _ in 1 2 3; do
    xdotool windowactivate --sync "$w" 2>/dev/null || true
    xdotool key --window "$w" Return 2>/dev/null
    sleep 2
done
import -window "$w" "$out"
echo "saved $out"
