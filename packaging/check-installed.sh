#!/bin/sh
# check-installed.sh DEB: unpacks the package into an empty root and starts its kestrix
# once, offscreen, in an empty home. The program takes no arguments and has no way to
# end itself, so it is ended from outside once its start-up has written the settings
# file, and must have stayed up until then and ended by that signal alone.
set -eu
deb=$1
dir=$(mktemp -d)
pid=
cleanup() {
    [ -z "$pid" ] || kill -KILL "$pid" 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT
# A child that has died stays a zombie until waited for: kill -0 would still succeed.
alive() { [ "$(sed 's/^.*) //; s/ .*//' "/proc/$pid/stat" 2>/dev/null)" != Z ] && [ -e "/proc/$pid" ]; }
ended() { wait "$pid" && status=0 || status=$?; pid=; fail "exited with status $status $1"; }
fail() { echo "FAIL: $*" >&2; [ ! -s "$dir/log" ] || sed 's/^/  kestrix: /' "$dir/log" >&2; exit 1; }

dpkg-deb -x "$deb" "$dir/root"
mkdir -m 700 "$dir/home" "$dir/config" "$dir/cache" "$dir/run"
# ldd's own failure (no such file, not a program it can load) fails the check too.
libs=$(ldd "$dir/root/usr/bin/kestrix" 2>&1) || fail "ldd cannot read usr/bin/kestrix: $libs"
case $libs in *'not found'*) fail "libraries missing: $(echo "$libs" | grep 'not found')" ;; esac

cd "$dir/home"
env -i PATH=/usr/bin:/bin HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" \
    XDG_CACHE_HOME="$dir/cache" XDG_RUNTIME_DIR="$dir/run" LANG=C.UTF-8 \
    QT_QPA_PLATFORM=offscreen "$dir/root/usr/bin/kestrix" >"$dir/log" 2>&1 &
pid=$!

# Up to 30 s for the window to be made: its creation writes the settings file.
tries=0
until [ -f "$dir/config/kestrix.conf" ]; do
    alive || ended "during start-up"
    tries=$((tries + 1))
    [ "$tries" -le 300 ] || fail "no settings file after 30 s"
    sleep 0.1
done
# Then it must still be running its event loop a moment later.
sleep 1
alive || ended "after start-up"
kill -TERM "$pid"
wait "$pid" && status=0 || status=$?
pid=
[ "$status" -eq 143 ] || fail "ended with status $status, not by the terminate signal"
echo "started from the package and ran until ended"
[ ! -s "$dir/log" ] || sed 's/^/  kestrix: /' "$dir/log"
