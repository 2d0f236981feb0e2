#!/usr/bin/env bash
# A series' own cost per shot against a single capture's: `kestrix --capture --count N`
# (back to back, --skip-same: the series' own work, the comparison with the last saved
# screen, is done at every shot) divided by N, against one `kestrix --capture`, both whole
# processes with the simulated handheld they run. A changing screen (every shot saved) and
# a still one (every shot after the first compared in full and skipped), 640 x 480 and
# 4000 x 3000. Usage: bench/series.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}; runs=${2:-10}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/run; mkdir -m 700 "$XDG_RUNTIME_DIR"
python3 - "$build" "$runs" "$work" <<'PY'
import os, shutil, sys
sys.path.insert(0, "bench")
import benchlib as b
build, runs, work = os.path.abspath(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
b.use_build(build)
kestrix = f"{build}/app/kestrix"
shots = 10
print(f"kestrix --capture --count {shots} --skip-same, per shot, against one kestrix --capture; "
      f"{runs} interleaved pairs (min/median/max):")
for size in ("640x480", "4000x3000"):
    w, h = size.split("x")
    for screen, still in (("changing screen", False), ("still screen", True)):
        env = dict(os.environ, XDG_CONFIG_HOME=f"{work}/config", KXSIM_WIDTH=w, KXSIM_HEIGHT=h)
        if still:
            env["KXSIM_CLOCK"] = "12:00:00.000"
        folder = f"{work}/shots"

        def run(args):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            return b.spawn([kestrix, "--capture", "--folder", folder] + args, env=env, cwd=work)

        series = lambda: tuple(x / shots for x in run(["--count", str(shots), "--skip-same"])[:2])
        single = lambda: run([])[:2]
        series(); single()  # libraries in the page cache for both
        n = runs if size == "640x480" else max(3, runs // 2)
        s, o = b.pairs(n, series, single)
        case = f"{size}, {screen}"
        b.target("series", f"{case}, wall per shot", [x[0] for x in s], [x[0] for x in o], 1.0)
        b.target("series", f"{case}, cpu per shot", [x[1] for x in s], [x[1] for x in o], 1.0)
b.finish()
PY
