#!/usr/bin/env bash
# Runs .ci/run as CI does, on a machine where nothing was installed by hand: in a fresh
# Debian 12 root (debootstrap --variant=minbase bookworm) with /dev, /proc and /sys mounted,
# a fresh clone of this checkout's HEAD and a copy of ../shared beside it, as root, with
# CI=true, no display and no standard input. Prints the time the run took. Needs root.
#   tools/fresh-root-ci.sh [ROOT_DIR]        default: a new folder under /var/tmp
#   KESTRIX_CPUS=0,1 tools/fresh-root-ci.sh  the run on those cores alone (taskset -c)
#   KESTRIX_MIRROR=URL                       the Debian archive (default: the one apt uses here)
#   KESTRIX_KEEP_ROOT=1                      leave the root in place afterwards
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
shared=$(cd "$top/../shared" && pwd -P) # a link to it is copied as what it points to
[ "$(id -u)" -eq 0 ] || { echo "fresh-root-ci.sh: run as root (debootstrap, chroot, mounts)" >&2; exit 2; }
command -v debootstrap >/dev/null || env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap </dev/null

mirror=${KESTRIX_MIRROR:-}
if [ -z "$mirror" ]; then
    mirror=$(awk 'tolower($1)=="uris:" && $2 !~ /security/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
    [ -n "$mirror" ] || mirror=$(awk '$1=="deb" && $0 !~ /security/ {for (i=2;i<=NF;i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}' \
                                /etc/apt/sources.list 2>/dev/null || true)
fi
[ -n "$mirror" ] || { echo "fresh-root-ci.sh: no Debian archive found; set KESTRIX_MIRROR" >&2; exit 2; }

root=${1:-$(mktemp -d /var/tmp/kestrix-fresh-root.XXXXXX)}
mounts=()
cleanup() {
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -R -l "${mounts[i]}" 2>/dev/null || true; done
    [ "${KESTRIX_KEEP_ROOT:-0}" = 1 ] || rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "fresh-root-ci.sh: debootstrap bookworm into $root" >&2
start=$(date +%s)
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
    { tail -n 20 "$root.debootstrap.log" >&2; exit 1; }
rm -f "$root.debootstrap.log"
cp /etc/resolv.conf "$root/etc/resolv.conf"
for m in proc sys dev; do
    mkdir -p "$root/$m"
    case $m in
    proc) mount -t proc proc "$root/proc" ;;
    *) mount --rbind "/$m" "$root/$m"; mount --make-rslave "$root/$m" ;;
    esac
    mounts+=("$root/$m")
done

# As CI has it: a fresh clone of what is committed, and shared/ beside it without write bits.
mkdir -p "$root/work"
git clone -q "$top" "$root/work/main"
git -C "$root/work/main" checkout -q "$(git -C "$top" rev-parse HEAD)"
cp -a "$shared" "$root/work/shared"
chmod -R a-w "$root/work/shared"

cpus=()
[ -n "${KESTRIX_CPUS:-}" ] && cpus=(taskset -c "$KESTRIX_CPUS")
echo "fresh-root-ci.sh: CI=true bash .ci/run in the fresh root ${KESTRIX_CPUS:+on cores $KESTRIX_CPUS}" >&2
run_start=$(date +%s)
status=0
"${cpus[@]}" chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 CI=true /bin/bash -c 'cd /work/main && bash .ci/run' </dev/null || status=$?
end=$(date +%s)
echo "fresh-root-ci.sh: .ci/run exit status $status in $((end - run_start)) s (debootstrap and set-up $((run_start - start)) s)"
# What the run's processes spent on the processors: on a busy machine the wall time above
# says little, and an idle machine with N cores takes at least this divided by N.
times >"$root.times" # in this shell: a pipe would ask a subshell
read -r cpu_user cpu_sys < <(tail -n 1 "$root.times" | tr 'ms' '  ' | awk '{printf "%d %d\n", $1*60+$2, $3*60+$4}')
rm -f "$root.times"
echo "fresh-root-ci.sh: processor time of the run and its set-up: user ${cpu_user} s, system ${cpu_sys} s"
exit $status
