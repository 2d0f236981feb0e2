#!/usr/bin/env bash
# Shows the Linux build on a virtual X screen, takes one capture from the simulated
# handheld (the space key on the focused capture button) and saves a picture of the
# window, as in the README:
#   tools/look.sh OUT.png
# The handheld's screen is 320 x 240 unless KXSIM_WIDTH and KXSIM_HEIGHT say otherwise.
# Needs a build in build/ (./dev run or ./dev test), Xvfb, ImageMagick and xdotool.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-shot.png}")
kestrix=$PWD/build/app/kestrix
export KXSIM_WIDTH=${KXSIM_WIDTH:-320} KXSIM_HEIGHT=${KXSIM_HEIGHT:-240}

# A first run in a folder of its own: no stored folder, name or number.
work=/tmp/kestrix-look
rm -rf "$work"
mkdir -p "$work/pics" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 800x400x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$kestrix_pid" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
kestrix_pid=
sleep 1
export DISPLAY=$display
(cd "$work/pics" && exec "$kestrix") &
kestrix_pid=$!
window=$(xdotool search --sync --name 'BlackBerry')
sleep 1
xdotool key --window "$window" space 2>/dev/null
for _ in $(seq 50); do
    [ -e "$work/pics/kxshot1.jpg" ] && break
    sleep 0.2
done
sleep 1
import -window "$window" "$out"
echo "saved $out"
