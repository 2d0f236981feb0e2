#!/usr/bin/env bash
# Start-up with 150 mounts more than this machine has, in a mount namespace of its own
# (unshare -m, as root): 75 tmpfs, which the drive list shows, and 75 proc, which it hides,
# as a desktop with snaps and containers has them. Against the bare window, as
# bench/startup.sh. Usage: bench/mounts.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}; runs=${2:-40}
if [ "$(id -u)" -ne 0 ]; then
    echo "bench/mounts.sh: the extra mounts need root" >&2
    exit 1
fi
exec unshare --mount --propagation private bash -c '
    set -euo pipefail
    # Mounts made in this namespace vanish with it; the folders under them are ours.
    dir=$(mktemp -d)
    for i in $(seq 1 75); do
        mkdir "$dir/tmpfs$i" "$dir/proc$i"
        mount -t tmpfs -o size=1m kestrix-bench "$dir/tmpfs$i"
        mount -t proc proc "$dir/proc$i"
    done
    status=0
    KESTRIX_STARTUP_CASE="150 extra mounts" KESTRIX_STARTUP_LIMIT=1.15 bash bench/startup.sh "$1" "$2" || status=$?
    umount "$dir"/tmpfs* "$dir"/proc*
    rm -r "$dir"
    exit $status
' mounts "$build" "$runs"
