#!/usr/bin/env bash
# Shows the Linux build on a virtual X screen, takes one capture from the simulated
# handheld (the space key on the focused capture button) and saves a picture of the
# window, as in the README:
#   tools/look.sh OUT.png
#   tools/look.sh --series OUT.png   the same for 连续抓图… with the dialog's first choices
#                                    (every 5 seconds, 10 shots), after its first shot
# The handheld's screen is 320 x 240 unless KXSIM_WIDTH and KXSIM_HEIGHT say otherwise.
# Needs a build in build/ (./dev run or ./dev test), Xvfb, ImageMagick and xdotool; with
# openbox there, the window has a window manager as on a desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
series=
if [ "${1:-}" = --series ]; then series=1; shift; fi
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
# A window mapped while the window manager is still starting is never managed: it waits.
if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & sleep 1; fi
(cd "$work/pics" && exec "$kestrix") &
kestrix_pid=$!
window=$(xdotool search --sync --name "BlackBerry" | head -1)
sleep 1
if [ -n "$series" ]; then
    # The 连续抓图… button, then Enter in its dialog.
    xdotool mousemove --window "$window" 224 203 click 1
    sleep 1
    xdotool key Return
else
    xdotool key --window "$window" space 2>/dev/null
fi
for _ in $(seq 50); do
    [ -e "$work/pics/kxshot1.jpg" ] && break
    sleep 0.2
done
sleep 1
# With a window manager, reading the window now and then finds it busy: once more, then.
for try in 1 2 3; do
    import -window "$window" "$out" 2>/dev/null && break
    [ "$try" = 3 ] && { echo "cannot read the window" >&2; exit 1; }
    sleep 0.5
done
echo "saved $out"
