#!/bin/bash
# check-fresh-install.sh DEB [FAKEBERRY]: installs the kestrix package with apt into a fresh
# minimal Debian 12 root and captures a handheld's screen there, with nothing else installed.
# The handheld is the fake one (FAKEBERRY, default ../shared/fakeberry: its LD_PRELOAD
# libusb, built outside and copied in); everything else is the package's own.
#  1. /usr/bin/kestrix, run as a user on a virtual X screen, with its capture button
#     clicked: the JPEG it saves must show the device's screen.
#  2. The adapter the binary embeds (found in it byte for byte), run as Kestrix runs it:
#     the bitmap must be exactly the device's picture; with two devices its listing
#     (-u enum, the package's bidentify) must name both, and -p<PIN> capture the second.
# Needs root (debootstrap, chroot, mounts), Xvfb and xdotool. The base root (debootstrap
# --variant=minbase bookworm, apt's lists fetched) is kept as a tarball in
# $XDG_CACHE_HOME/kestrix-fresh-root (default ~/.cache), made again after a week, and the
# packages apt downloads are kept beside it, so a later run needs no network. The Debian
# archive is $KESTRIX_MIRROR, by default the one apt uses here.
# Exit 77: skipped (not root).
set -euo pipefail
deb=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
fakeberry=${2:-$top/../shared/fakeberry}
if [ "$(id -u)" -ne 0 ]; then
    echo "check-fresh-install.sh: needs root for debootstrap, chroot and mounts: skipped"
    exit 77
fi
started=$SECONDS
cache=${XDG_CACHE_HOME:-$HOME/.cache}/kestrix-fresh-root
base=$cache/bookworm-minbase.tar
mkdir -p "$cache/archives/partial" "$cache/debootstrap"

dir=$(mktemp -d /var/tmp/kestrix-fresh-XXXXXX)
root=$dir/root
xvfb='' kestrix=''
unmount_all() {
    local m
    # Deepest first; a lazy unmount where a process still holds one.
    for m in $(awk -v r="$dir/" 'index($2, r) == 1 { print $2 }' /proc/self/mounts | sort -r); do
        umount "$m" 2>/dev/null || umount -l "$m"
    done
}
cleanup() {
    [ -z "$kestrix" ] || kill -KILL "$kestrix" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    wait 2>/dev/null || true
    unmount_all
    # Never into a file system still mounted below (the host's /dev, say).
    rm -rf --one-file-system "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "[$((SECONDS - started)) s] $*"; }
# apt inside goes out as apt outside does, through a proxy if one is set.
proxies=$(env | grep -iE '^(https?|no)_proxy=' || true)
in_root() {
    # shellcheck disable=SC2086 # one variable a word
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 $proxies "$@"
}
mount_root() {
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --bind /dev "$root/dev"
}

# The base root, made once a week. Its apt lists come from this machine's sources, a
# Debian 12 one like a user's.
if [ ! -f "$base" ] || [ -n "$(find "$base" -mtime +6)" ]; then
    exec 9>"$cache/lock"
    flock 9
    if [ ! -f "$base" ] || [ -n "$(find "$base" -mtime +6)" ]; then
        step "making the base root (debootstrap --variant=minbase bookworm)"
        make=$dir/make
        mkdir "$make"
        mirror=${KESTRIX_MIRROR:-}
        [ -n "$mirror" ] || mirror=$(awk 'tolower($1) == "uris:" && $2 !~ /security/ { print $2; exit }' \
            /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
        [ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $0 !~ /security/ {
            for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' /etc/apt/sources.list 2>/dev/null || true)
        # shellcheck disable=SC2086 # no mirror: debootstrap's own
        debootstrap --variant=minbase --cache-dir="$cache/debootstrap" bookworm "$make" $mirror \
            >"$dir/debootstrap.log" 2>&1 || { tail -n 20 "$dir/debootstrap.log" >&2; fail "debootstrap failed"; }
        # This machine's sources when it has them (with the updates and security suites).
        if [ -f /etc/apt/sources.list.d/debian.sources ]; then
            rm -f "$make/etc/apt/sources.list"
            cp /etc/apt/sources.list.d/debian.sources "$make/etc/apt/sources.list.d/"
        elif [ -f /etc/apt/sources.list ] && grep -q '^deb .*bookworm' /etc/apt/sources.list; then
            cp /etc/apt/sources.list "$make/etc/apt/sources.list"
        fi
        cp /etc/resolv.conf "$make/etc/resolv.conf"
        root=$make mount_root
        root=$make in_root apt-get -qq update || fail "apt-get update in the base root failed"
        root=$make in_root apt-get -qq clean
        unmount_all
        tar -C "$make" -cf "$base.part" .
        mv -f "$base.part" "$base"
        rm -rf --one-file-system "$make"
    fi
    exec 9>&-
fi

step "a fresh root from the base"
mkdir "$root"
tar -C "$root" -xf "$base"
cp /etc/resolv.conf "$root/etc/resolv.conf"
mount_root
mount --bind "$cache/archives" "$root/var/cache/apt/archives"
cp "$deb" "$root/tmp/"
debname=$(basename "$deb")

step "apt-get install ./$debname"
# As a user installs it, without the recommended extras (what Depends brings must be
# enough); the lists may have aged since the base was made. A root thrown away afterwards
# needs no fsync after each file.
install_deb() {
    in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        -o APT::Sandbox::User=root -o Dpkg::Options::=--force-unsafe-io "/tmp/$debname" >"$dir/apt.log" 2>&1
}
install_deb || { in_root apt-get -qq -o APT::Sandbox::User=root update && install_deb; } ||
    { tail -n 30 "$dir/apt.log" >&2; fail "apt-get install ./$debname failed"; }
installed=$(in_root dpkg-query -W -f='${Installed-Size}' kestrix)
echo "installed: kestrix, $installed KiB; the root now holds $(in_root dpkg-query -W -f='.\n' | wc -l) packages"
[ -x "$root/usr/bin/kestrix" ] && [ -x "$root/usr/lib/kestrix/bjavaloader" ] &&
    [ -x "$root/usr/lib/kestrix/bidentify" ] || fail "the package did not install kestrix, bjavaloader and bidentify"
libs=$(in_root ldd /usr/bin/kestrix /usr/lib/kestrix/bjavaloader /usr/lib/kestrix/bidentify 2>&1) ||
    fail "ldd cannot read the installed programs: $libs"
case $libs in *'not found'*) fail "libraries missing in the fresh root: $(echo "$libs" | grep 'not found')" ;; esac
# Nothing named bjavaloader anywhere else: the capture below can only use the package's.
in_root sh -c 'command -v bjavaloader' && fail "a bjavaloader on PATH in the fresh root"

# The fake handheld: a test tool, not part of the package.
shim=$(KESTRIX_FAKEBERRY=$fakeberry "$top/tests/real-loader.sh" --shim)
mkdir -p "$root/opt/fakeberry"
cp "$shim" "$root/opt/fakeberry/libfakeberry.so"

# A user of the fresh root (no account needed: a uid with a home).
uid=4321
home=/home/user
mkdir -p "$root$home/shots" "$root$home/.config" "$root/run/user/$uid"
printf '[General]\nsnappath=%s/shots\nsnapname=kxshot\njishu=0\n' "$home" >"$root$home/.config/kestrix.conf"
chown -R "$uid:$uid" "$root$home" "$root/run/user/$uid"
chmod 700 "$root/run/user/$uid"
as_user() {
    chroot --userspec="$uid:$uid" "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME="$home" \
        XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="/run/user/$uid" \
        LANG=C.UTF-8 LD_PRELOAD=/opt/fakeberry/libfakeberry.so "$@"
}

step "kestrix on a virtual screen, its capture button clicked"
mkdir "$root/tmp/.X11-unix" 2>/dev/null || true
chmod 1777 "$root/tmp/.X11-unix"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || fail "Xvfb did not start"
display=:$(head -n1 "$dir/display")
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
(exec chroot --userspec="$uid:$uid" "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME="$home" \
    XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="/run/user/$uid" \
    LANG=C.UTF-8 DISPLAY="$display" LD_PRELOAD=/opt/fakeberry/libfakeberry.so \
    /usr/bin/kestrix) >"$dir/kestrix.log" 2>&1 &
kestrix=$!
export DISPLAY=$display
window=
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name 'BlackBerry 屏幕抓图工具' 2>/dev/null | head -n1 || true)
    [ -n "$window" ] && break
    kill -0 "$kestrix" 2>/dev/null || { cat "$dir/kestrix.log" >&2; fail "kestrix ended before showing its window"; }
    sleep 0.1
done
[ -n "$window" ] || { cat "$dir/kestrix.log" >&2; fail "no Kestrix window after 30 s"; }
jpeg=$root$home/shots/kxshot1.jpg
# The capture button, 立即抓图, at (48,144) and 75 x 25 in the window. A click that came
# before the window took input is made again; a running capture disables the button.
for _ in 1 2 3 4 5 6; do
    xdotool mousemove --window "$window" 85 156 click 1
    for _ in $(seq 50); do [ -s "$jpeg" ] && break 2; sleep 0.1; done
done
[ -s "$jpeg" ] || { cat "$dir/kestrix.log" >&2; fail "no screenshot saved after clicking the capture button"; }
kill -TERM "$kestrix"
# Ended by that signal and by nothing else (a crash on the way out shows here).
wait "$kestrix" && status=0 || status=$?
kestrix=''
[ "$status" -eq 143 ] || { cat "$dir/kestrix.log" >&2; fail "kestrix ended with status $status, not by the terminate signal"; }
[ ! -s "$dir/kestrix.log" ] || sed 's/^/  kestrix: /' "$dir/kestrix.log"
# The saved JPEG, decoded, against the fake device's picture.
djpeg -pnm "$jpeg" >"$dir/shot.ppm" || fail "the saved kxshot1.jpg is not a JPEG"
python3 - "$dir/shot.ppm" "$fakeberry" <<'EOF' || fail "the saved screenshot is not the device's screen"
import sys
sys.path.insert(0, sys.argv[2])
import picture
data = open(sys.argv[1], "rb").read()
head = data.split(b"\n", 3)
assert head[0] == b"P6", head[0]
w, h = map(int, head[1].split())
pixels = head[3]
if (w, h) != (picture.W, picture.H):
    sys.exit("the screenshot is %dx%d, not %dx%d" % (w, h, picture.W, picture.H))
def near(v, edges):
    return any(abs(v - e) <= 3 for e in edges)
# JPEG blurs the colour edges (the bars' and the orange block's); away from them the
# picture must hold closely.
total = count = worst = 0
for y in range(h):
    for x in range(w):
        if near(x, range(0, w + 1, 40)) or (near(x, (16, 80)) and 12 <= y < 68) or (near(y, (16, 64)) and 12 <= x < 84):
            continue
        got = pixels[3 * (y * w + x):3 * (y * w + x) + 3]
        want = picture.rgb(x, y)
        err = max(abs(a - b) for a, b in zip(got, want))
        if err > 12:
            sys.exit("pixel (%d, %d) is %s, expected %s" % (x, y, tuple(got), want))
        total += err
        count += 1
        worst = max(worst, err)
mean = total / count
print("the saved JPEG is the device's screen: away from the edges, error %.2f on average, %d at most" % (mean, worst))
sys.exit(0 if mean < 2 else "the error is %.2f on average" % mean)
EOF

step "the adapter built into /usr/bin/kestrix, run as Kestrix runs it"
python3 - "$root/usr/bin/kestrix" "$top/tools/bjavaloader-adapter" <<'EOF' ||
import sys
sys.exit(0 if open(sys.argv[2], "rb").read() in open(sys.argv[1], "rb").read() else 1)
EOF
    fail "/usr/bin/kestrix does not hold tools/bjavaloader-adapter"
work=$home/.cache/kestrix/capture-check
mkdir -p "$root$work"
cp "$top/tools/bjavaloader-adapter" "$root$work/JavaLoader"
chown -R "$uid:$uid" "$root$home/.cache"
chmod 700 "$root$work"
as_user "$work/JavaLoader" -u screenshot "$work/tmpsnap.bmp" </dev/null >"$dir/adapter.log" 2>&1 ||
    { cat "$dir/adapter.log" >&2; fail "the adapter's capture failed"; }
# The package's bjavaloader names the device it opened, and says nothing else.
[ "$(cat "$dir/adapter.log")" = "Device PIN: 2a5c3f10" ] ||
    { cat "$dir/adapter.log" >&2; fail "the adapter's capture printed more than the device's PIN"; }
python3 "$fakeberry/picture.py" "$root$work/tmpsnap.bmp" || fail "the bitmap is not the device's picture"
echo "the bitmap is exactly the device's picture"

step "two devices: the adapter lists them with the package's bidentify and captures the one named"
two="FAKEBERRY_PIN=2a5c3f10,3b6d4e21"
listed=$(as_user env "$two" "$work/JavaLoader" -u enum </dev/null 2>&1) || fail "the adapter's listing failed: $listed"
[ "$listed" = "$(printf '2a5c3f10, RIM 8700 (fakeberry)\n3b6d4e21, RIM 8700 (fakeberry)')" ] ||
    fail "the adapter listed: $listed"
rm -f "$root$work/tmpsnap.bmp"
as_user env "$two" "$work/JavaLoader" -p3B6D4E21 -u screenshot "$work/tmpsnap.bmp" </dev/null >"$dir/adapter.log" 2>&1 ||
    { cat "$dir/adapter.log" >&2; fail "the adapter's capture of the second device failed"; }
python3 "$fakeberry/picture.py" "$root$work/tmpsnap.bmp" --device 1 || fail "the bitmap is not the second device's picture"
echo "the listing names both devices; the bitmap is exactly the second device's picture"
step "kestrix --capture against a locked device: nothing sent without a password, one try for a wrong one"
tries=$home/tries
locked="FAKEBERRY_PASSWORD=s3cret FAKEBERRY_STATE=$tries"
cli() { # expected-status [kestrix options...]: standard input is the caller's
    local want=$1 status=0
    shift
    # shellcheck disable=SC2086 # the device's settings are words
    as_user env $locked /usr/bin/kestrix --capture "$@" >"$dir/cli.log" 2>&1 || status=$?
    [ "$status" -eq "$want" ] || { cat "$dir/cli.log" >&2; fail "kestrix --capture $* ended with status $status, not $want"; }
}
left() { cat "$root$tries" 2>/dev/null || echo none; }
cli 4 </dev/null
[ "$(left)" = 10 ] || fail "the first contact, with no terminal, spent a try: $(left) left"
grep -q "Kestrix 没有向设备发送任何密码" "$dir/cli.log" || { cat "$dir/cli.log" >&2; fail "not told that nothing was sent"; }
echo wrong | cli 5 --password-stdin
[ "$(left)" = 9 ] || fail "a wrong password on standard input cost $((10 - $(left))) tries, not one"
echo s3cret | cli 0 --password-stdin
[ "$(left)" = 10 ] || fail "the right password did not give the device its tries back: $(left) left"
echo "first contact: 10 tries left; a wrong password: 9; the right one: saved, 10"

step "installed and captured in a fresh Debian 12 root"
