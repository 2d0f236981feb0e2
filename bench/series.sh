#!/usr/bin/env bash
# (a) A series' cost per shot against what a shot cannot do without: `kestrix --capture
# --count N --skip-same` (back to back: the series' own work, the comparison with the last
# saved screen, is done at every shot), whole process, divided by N, against the simulated
# handheld run alone once plus cjpeg on its bitmap (a changing screen: every shot saved),
# or the handheld alone (a still screen: every shot after the first compared in full and
# skipped); 640 x 480 and 4000 x 3000. (b) Growth across a long series: each shot's time,
# the process's resident memory and its open descriptors, read as each shot's file is
# told, the fourth tenth of the shots against the last. Usage: bench/series.sh [BUILD_DIR] [RUNS] [SHOTS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}; runs=${2:-10}; long=${3:-400}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/run; mkdir -m 700 "$XDG_RUNTIME_DIR"
python3 - "$build" "$runs" "$work" "$long" <<'PY'
import os, shutil, statistics, subprocess, sys, time
sys.path.insert(0, "bench")
import benchlib as b
build, runs, work, long = os.path.abspath(sys.argv[1]), int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
b.use_build(build)
kestrix, sim = f"{build}/app/kestrix", f"{build}/tools/kestrix-simhandheld"
folder = f"{work}/shots"
shots = 10
print(f"(a) kestrix --capture --count {shots} --skip-same, per shot, against the simulated handheld run alone")
print(f"    (and cjpeg on its bitmap when every shot is saved); {runs} interleaved pairs (min/median/max):")
for size in ("640x480", "4000x3000"):
    w, h = size.split("x")
    for screen, still in (("changing screen", False), ("still screen", True)):
        env = dict(os.environ, XDG_CONFIG_HOME=f"{work}/config", KXSIM_WIDTH=w, KXSIM_HEIGHT=h)
        if still:
            env["KXSIM_CLOCK"] = "12:00:00.000"

        def series():
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            run = b.spawn([kestrix, "--capture", "--folder", folder, "--count", str(shots), "--skip-same"],
                          env=env, cwd=work)
            return tuple(x / shots for x in run[:2])

        def alone():
            loader = b.spawn([sim, "-u", "screenshot", f"{work}/alone.bmp"], env=env, cwd=work)
            if still:
                return loader[:2]
            cjpeg = b.spawn(["/usr/bin/cjpeg", "-quality", "90", "-dct", "float", "-baseline", f"{work}/alone.bmp"],
                            stdout=f"{work}/alone.jpg", cwd=work)
            return tuple(x + y for x, y in zip(loader[:2], cjpeg[:2]))

        series(); alone()  # libraries in the page cache for both
        n = runs if size == "640x480" else max(3, runs // 2)
        s, a = b.pairs(n, series, alone)
        case = f"{size}, {screen}"
        anchor = "loader alone" if still else "loader + cjpeg"
        print(f"  {case}: anchor {anchor}")
        b.target("series", f"{case}, wall per shot", [x[0] for x in s], [x[0] for x in a], 1.15)
        b.target("series", f"{case}, cpu per shot", [x[1] for x in s], [x[1] for x in a], 1.15)

print(f"(b) one series of {long} shots at 640x480, a changing screen, each shot read as its file is told:")
env = dict(os.environ, XDG_CONFIG_HOME=f"{work}/config", KXSIM_WIDTH="640", KXSIM_HEIGHT="480")
shutil.rmtree(folder, ignore_errors=True)
os.makedirs(folder)
child = subprocess.Popen([kestrix, "--capture", "--folder", folder, "--count", str(long)], env=env, cwd=work,
                         stdout=subprocess.PIPE, text=True)
times, memory, descriptors = [], [], []
last = time.perf_counter()
for line in child.stdout:
    now = time.perf_counter()
    times.append((now - last) * 1000)
    last = now
    with open(f"/proc/{child.pid}/status", encoding="ascii") as f:
        memory.append(next(int(x.split()[1]) for x in f if x.startswith("VmRSS:")))
    descriptors.append(len(os.listdir(f"/proc/{child.pid}/fd")))
if child.wait() != 0 or len(times) != long:
    raise SystemExit(f"the series ended with status {child.returncode} after {len(times)} shots")
# The first shots warm the caches, and the allocator settles in steps (a freed screen's size
# becomes its threshold for mapping): the baseline is the fourth tenth, against the last.
tenth = max(1, long // 10)
first, final = slice(3 * tenth, 4 * tenth), slice(long - tenth, long)
b.target("series growth", f"{long} shots, time per shot, last tenth against fourth", times[final], times[first], 1.10)
# Read while a shot may be under way: its pipes and buffers come and go. What stays between
# shots, the least of each tenth, is what would grow.
floor = lambda values: min(values)
grown = (floor(memory[final]) - floor(memory[first])) / 1024
perShot = grown * 1048576 / (6 * tenth)
b.check("series growth", f"{long} shots, resident memory between shots", f"{floor(memory[final]) / 1024:.2f} MiB, last tenth",
        f"{floor(memory[first]) / 1024:.2f} MiB, fourth tenth", f"{grown:+.2f} MiB ({perShot:+.0f} B a shot)",
        "<= +0.25 MiB", grown <= 0.25)
b.check("series growth", f"{long} shots, open descriptors between shots", f"{floor(descriptors[final])}, last tenth",
        f"{floor(descriptors[first])}, fourth tenth", f"at most {max(descriptors)} during a shot", "no more",
        floor(descriptors[final]) <= floor(descriptors[first]))
b.finish()
PY
