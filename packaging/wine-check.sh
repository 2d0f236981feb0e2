# What the checks of the Windows zip and installer share, sourced by them: a clean
# Windows as a user's would be, that is a fresh Wine prefix (64-bit, with its 32-bit
# half when wine32 is there) in a temporary folder, on a virtual X screen of its own,
# and the helpers to wait, fail, find Kestrix's window and capture through it.
#   check=NAME; . packaging/wine-check.sh; [set HOME...]; start_wine
# Then: $dir (removed at the end), $wine, $wineserver, $WINEPREFIX, $DISPLAY.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
dir=$(mktemp -d)
# No menu entries of the host desktop for what the prefix installs.
export WINEPREFIX=$dir/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
xvfb=
frozen= # a folder a check made immutable, thawed before the removal
cleanup() {
    [ -z "$frozen" ] || chattr -i "$frozen" 2>/dev/null || true
    "$wineserver" -k 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    for f in "$dir"/*.log; do [ ! -s "$f" ] || sed "s|^|  $(basename "$f" .log): |" "$f" >&2; done
    exit 1
}
say() { echo "$check: $*"; }
# Polls CMD until it succeeds, for at most SECONDS.
within() {
    local end=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.2
    done
}
settle() { timeout 60 "$wineserver" -w || fail "Wine did not settle"; }
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# Nothing of this machine's Wine or Qt settings, a display of its own, a new prefix.
start_wine() {
    unset WINEPATH DISPLAY WAYLAND_DISPLAY
    local v
    for v in $(env | sed -n 's/^\(WINEQT_[A-Z_]*\)=.*/\1/p'); do unset "$v"; done
    # Wine's desktop process takes the display of the first program of a session.
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    xvfb=$!
    within 20 test -s "$dir/display" || fail "Xvfb did not start"
    export DISPLAY=:$(head -n1 "$dir/display")
    timeout 180 "$wine" wineboot -i >"$dir/wineboot.log" 2>&1 </dev/null || fail "wineboot -i failed"
    settle
}

# Kestrix's window and screenshots; `shots` is the folder it saves in.
window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1; }
shown() { [ -n "$(window "$1")" ]; }
jpegs() { find "$shots" -name '*.jpg' | wc -l; }
more_jpegs_than() { [ "$(jpegs)" -gt "$1" ]; }
# Clicks the capture button (立即抓图, at (48,144) and 75 x 25 in the window) until
# OUTCOME holds, for at most 60 s, counting the clicks in `clicks`. The window can be
# shown before Wine takes input for it: a click that changed nothing in 10 s is made
# again (the button is disabled while a capture runs, and the failure report is modal,
# so a second click cannot start a second capture).
click_capture() { # run-name window outcome...
    local run=$1 w=$2 end=$((SECONDS + 60))
    shift 2
    clicks=0
    until
        xdotool mousemove --window "$w" 85 156 click 1
        clicks=$((clicks + 1))
        within 10 "$@"
    do
        [ "$SECONDS" -lt "$end" ] || fail "$run: nothing happened after clicking the capture button"
    done
}
