#!/usr/bin/env bash
# Start-up to the first painted frame on X (xcb, under Xvfb): Kestrix (app/kestrix, from its
# own main()) against a bare Qt window with one Chinese label, in interleaved pairs; wall
# time, cpu time, peak memory. Both are ended at their first frame by the same preloaded
# library. Usage: bench/startup.sh [BUILD_DIR] [RUNS]
# KESTRIX_STARTUP_CASE names the case and KESTRIX_STARTUP_LIMIT sets its wall-time target
# (bench/mounts.sh runs it with more mounts).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}; runs=${2:-40}
home=$(mktemp -d); trap 'rm -rf "$home"' EXIT
mkdir -m 700 "$home/run" "$home/cwd"
export XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/run
export QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1280x1024x24" python3 - "$build" "$runs" "$home/cwd" <<'PY'
import sys
sys.path.insert(0, "bench")
import benchlib as b
import os
build, runs, cwd = os.path.abspath(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
case = os.environ.get("KESTRIX_STARTUP_CASE", "")
limit = float(os.environ.get("KESTRIX_STARTUP_LIMIT", "1.10"))
b.use_build(build)
env = dict(os.environ, LD_PRELOAD=f"{build}/bench/libkestrix-bench-firstframe.so")
ours = f"{build}/app/kestrix"
bare = f"{build}/bench/kestrix-bench-startup-minimal"
with open("/proc/self/mountinfo") as f:
    mounts = sum(1 for _ in f)
# Once each first: fonts and libraries in the page cache for both.
b.spawn([ours], cwd=cwd, env=env); b.spawn([bare], cwd=cwd, env=env)
k, m = b.pairs(runs, lambda: b.spawn([ours], cwd=cwd, env=env), lambda: b.spawn([bare], cwd=cwd, env=env))
print(f"start-up to the first painted frame, xcb under Xvfb, {mounts} mounts, {runs} interleaved pairs (min/median/max):")
prefix = f"{case}, " if case else ""
b.target("startup", prefix + "wall time", [x[0] for x in k], [x[0] for x in m], limit)
b.target("startup", prefix + "peak memory", [x[2] for x in k], [x[2] for x in m], 1.2, "MiB", 1 / 1024)
# No target of its own; it shows where the wall time goes.
print(f"  cpu time: kestrix {b.spread([x[1] for x in k])}  bare {b.spread([x[1] for x in m])}")
b.finish()
PY
