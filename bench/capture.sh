#!/usr/bin/env bash
# (a) Bitmap file to JPEG file, Kestrix against cjpeg on the same files, both as commands,
# 640 x 480 and 4000 x 3000, 24 and 32 bits: cpu time, peak memory, bytes; and the same
# in one process against libjpeg; (b) a whole capture against the simulated handheld
# alone, and its peak memory; (c) `kestrix --capture` as a whole process against the
# simulated handheld run alone and cjpeg on its bitmap; (d) the peak memory of a 12 MP
# `kestrix --capture`, its own process without the loader, against cjpeg's on its bitmap
# (JPEG) and against one screen (PNG). Usage: bench/capture.sh [BUILD_DIR] [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}; runs=${2:-30}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/run; mkdir -m 700 "$XDG_RUNTIME_DIR"
sim=$build/tools/kestrix-simhandheld
sizes=(640x480x24 640x480x32 4000x3000x24 4000x3000x32)
for s in "${sizes[@]}"; do
    IFS=x read -r w h bpp <<<"$s"
    KXSIM_WIDTH=$w KXSIM_HEIGHT=$h KXSIM_BPP=$bpp "$sim" -u screenshot "$work/$s.bmp" >/dev/null
done
status=0
python3 - "$build" "$runs" "$work" "${sizes[@]}" <<'PY' || status=1
import filecmp, sys
sys.path.insert(0, "bench")
import benchlib as b
build, runs, work, sizes = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4:]
b.use_build(build)
print("(a) bitmap file to JPEG file, kestrix-bmp2jpg against cjpeg -quality 90 -dct float -baseline,")
print("    interleaved pairs (min/median/max):")
for name in sizes:
    bmp = f"{work}/{name}.bmp"
    n = runs if name.startswith("640") else max(5, runs // 4)
    ours = lambda: b.spawn([f"{build}/bench/kestrix-bmp2jpg", bmp, f"{work}/ours.jpg"])
    theirs = lambda: b.spawn(["/usr/bin/cjpeg", "-quality", "90", "-dct", "float", "-baseline", bmp],
                             stdout=f"{work}/theirs.jpg")
    k, c = b.pairs(n, ours, theirs)
    b.target("bitmap to JPEG", f"{name}, cpu", [x[1] for x in k], [x[1] for x in c], 1.1)
    b.target("bitmap to JPEG", f"{name}, peak memory", [x[2] for x in k], [x[2] for x in c], 1.2, "MiB", 1 / 1024)
    same = filecmp.cmp(f"{work}/ours.jpg", f"{work}/theirs.jpg", shallow=False)
    b.check("bitmap to JPEG", f"{name}, bytes", "identical" if same else "DIFFERENT", "cjpeg", "-", "identical", same)
    # No target of its own: what the cpu time does not show.
    print(f"  {name}, wall time: kestrix {b.spread([x[0] for x in k])}  cjpeg {b.spread([x[0] for x in c])}")
b.finish()
PY
files=(); for s in "${sizes[@]}"; do files+=("$work/$s.bmp"); done
"$build/bench/kestrix-bench-encode" "${files[@]}" || status=1
echo "(b) whole capture"
"$build/bench/kestrix-bench-capture" "$runs" || status=1
echo "(c) the command line, whole process"
python3 - "$build" "$runs" "$work" <<'PY' || status=1
import os, statistics, sys
sys.path.insert(0, "bench")
import benchlib as b
build, runs, work = os.path.abspath(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
b.use_build(build)
env = dict(os.environ, XDG_CONFIG_HOME=f"{work}/config", KXSIM_WIDTH="640", KXSIM_HEIGHT="480")
os.makedirs(f"{work}/shots", exist_ok=True)
kestrix, sim = f"{build}/app/kestrix", f"{build}/tools/kestrix-simhandheld"
ours = lambda: b.spawn([kestrix, "--capture", "--folder", f"{work}/shots"], env=env, cwd=work)
def alone():
    # What a capture cannot do without: the loader, then cjpeg on the bitmap it wrote.
    loader = b.spawn([sim, "-u", "screenshot", f"{work}/alone.bmp"], env=env, cwd=work)
    cjpeg = b.spawn(["/usr/bin/cjpeg", "-quality", "90", "-dct", "float", "-baseline", f"{work}/alone.bmp"],
                    stdout=f"{work}/alone.jpg", cwd=work)
    return tuple(x + y for x, y in zip(loader, cjpeg))
ours(); alone()  # libraries in the page cache for both
k, a = b.pairs(runs, ours, alone)
print(f"`kestrix --capture` at 640x480 against the simulated handheld run alone and cjpeg on its bitmap, {runs} interleaved pairs")
print("(min/median/max); own cost: each capture's wall time less its pair's:")
over = [x[0] - y[0] for x, y in zip(k, a)]
b.check("command line", "own cost, whole process", b.spread(over), "loader + cjpeg " + b.spread([y[0] for y in a]),
        f"{statistics.median([x[0] for x in k]) / statistics.median([y[0] for y in a]):.2f}x", "<= +8 ms",
        statistics.median(over) <= 8)
print(f"  cpu: kestrix {b.spread([x[1] for x in k])}  loader + cjpeg {b.spread([y[1] for y in a])}")
# No target of its own: what starting the program costs before any of its work.
version = [b.spawn([kestrix, "--version"], env=env, cwd=work) for _ in range(runs)]
print(f"  kestrix --version: wall {b.spread([x[0] for x in version])}  cpu {b.spread([x[1] for x in version])}")
b.finish()
PY
echo "(d) a 12 MP capture's peak memory, whole process"
python3 - "$build" "$runs" "$work" <<'PY' || status=1
import os, statistics, sys
sys.path.insert(0, "bench")
import benchlib as b
build, runs, work = os.path.abspath(sys.argv[1]), max(3, int(sys.argv[2]) // 6), sys.argv[3]
b.use_build(build)
kestrix, sim = f"{build}/app/kestrix", f"{build}/tools/kestrix-simhandheld"
peakFile = f"{work}/peak"
os.makedirs(f"{work}/shots", exist_ok=True)
def own(size, bpp, form):
    # The wait's own figure is the largest of Kestrix and its loader: Kestrix's is its own.
    env = dict(os.environ, XDG_CONFIG_HOME=f"{work}/config", KXSIM_WIDTH=str(size[0]), KXSIM_HEIGHT=str(size[1]),
               KXSIM_BPP=str(bpp), LD_PRELOAD=f"{build}/bench/libkestrix-bench-ownpeak.so", KESTRIX_BENCH_PEAK=peakFile)
    b.spawn([kestrix, "--capture", "--folder", f"{work}/shots", "--format", form], env=env, cwd=work)
    with open(peakFile, encoding="ascii") as f:
        return int(f.read())
for bpp in (24, 32):
    env = dict(os.environ, KXSIM_WIDTH="4000", KXSIM_HEIGHT="3000", KXSIM_BPP=str(bpp))
    bmp = f"{work}/peak{bpp}.bmp"
    b.spawn([sim, "-u", "screenshot", bmp], env=env, cwd=work)
    cjpeg = lambda: b.spawn(["/usr/bin/cjpeg", "-quality", "90", "-dct", "float", "-baseline", bmp],
                            stdout=f"{work}/peak.jpg")[2]
    k, c = b.pairs(runs, lambda: own((4000, 3000), bpp, "jpeg"), cjpeg)
    b.target("capture memory", f"4000x3000x{bpp} JPEG, peak", k, c, 1.3, "MiB", 1 / 1024)
    # One screen: the 12 MP capture less the same capture of a screen of a few pixels.
    screen = 4000 * 3000 * (3 if bpp == 24 else 4) / 1048576
    idle = statistics.median(own((16, 16), bpp, "png") for _ in range(runs))
    png = [own((4000, 3000), bpp, "png") for _ in range(runs)]
    over = [(x - idle) / 1024 for x in png]
    b.check("capture memory", f"4000x3000x{bpp} PNG, peak over a 16x16 capture", b.spread(over, "MiB"),
            f"one screen {screen:.1f} MiB", f"{statistics.median(over) / screen:.2f} screens", "<= 1.10 screens",
            statistics.median(over) <= 1.10 * screen)
b.finish()
PY
exit $status
