#!/usr/bin/env bash
# Start-up to a shown, idle window and its peak memory: Kestrix against one empty
# Qt window, side by side, alternating runs. Usage: bench/startup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}; runs=${2:-30}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
home=$(mktemp -d); trap 'rm -rf "$home"' EXIT
export XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
python3 - "$build" "$runs" <<'PY'
import os, statistics, sys, time
build, runs = sys.argv[1], int(sys.argv[2])
progs = {"kestrix": f"{build}/bench/kestrix-bench-startup",
         "minimal": f"{build}/bench/kestrix-bench-startup-minimal"}
res = {k: ([], []) for k in progs}
for _ in range(runs):
    for name, prog in progs.items():
        t = time.perf_counter()
        pid = os.spawnv(os.P_NOWAIT, prog, [prog])
        _, status, usage = os.wait4(pid, 0)
        res[name][0].append((time.perf_counter() - t) * 1000)
        res[name][1].append(usage.ru_maxrss)
        assert status == 0, name
for name, (t, m) in res.items():
    print(f"{name:8s} start-up {statistics.median(t):7.1f} ms   peak memory {statistics.median(m)/1024:6.1f} MB")
kt, km = (statistics.median(x) for x in res["kestrix"])
mt, mm = (statistics.median(x) for x in res["minimal"])
print(f"ratio    start-up {kt/mt:.2f}x   peak memory {km/mm:.2f}x   (target 1.3x each; median of {runs})")
PY
