#!/usr/bin/env bash
# (a) Bitmap file to JPEG file, Kestrix against cjpeg on the same files, both as commands;
# (b) a whole capture against the simulated handheld alone, and its peak memory.
# Usage: bench/capture.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}; runs=${2:-30}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/run; mkdir -m 700 "$XDG_RUNTIME_DIR"
sim=$build/tools/kestrix-simhandheld
KXSIM_WIDTH=640 KXSIM_HEIGHT=480 KXSIM_BPP=24 "$sim" -u screenshot "$work/640x480x24.bmp" >/dev/null
KXSIM_WIDTH=360 KXSIM_HEIGHT=480 KXSIM_BPP=32 "$sim" -u screenshot "$work/360x480x32.bmp" >/dev/null
python3 - "$build" "$runs" "$work" <<'PY'
import os, statistics, sys, time
build, runs, work = sys.argv[1], int(sys.argv[2]), sys.argv[3]
def run(argv, out):
    t = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        fd = os.open(out, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
        os.dup2(fd, 1)
        os.execv(argv[0], argv)
    _, status = os.waitpid(pid, 0)
    assert status == 0, argv
    return (time.perf_counter() - t) * 1000
print("(a) bitmap file to JPEG file, median of", runs)
for name in ("640x480x24", "360x480x32"):
    bmp = f"{work}/{name}.bmp"
    ours, theirs = [], []
    for _ in range(runs):
        ours.append(run([f"{build}/bench/kestrix-bmp2jpg", bmp, f"{work}/ours.jpg"], os.devnull))
        theirs.append(run(["/usr/bin/cjpeg", "-quality", "90", "-dct", "float", "-baseline", bmp], f"{work}/theirs.jpg"))
    o, c = statistics.median(ours), statistics.median(theirs)
    print(f"  {name}: kestrix {o:6.2f} ms   cjpeg {c:6.2f} ms   ratio {o/c:.2f}x (target 1.2x)")
PY
if command -v valgrind >/dev/null; then
    # Instructions, not seconds: the same figure on a busy machine.
    count() { valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null | sed -n 's/.*Collected : //p'; }
    for name in 640x480x24 360x480x32; do
        o=$(count "$build/bench/kestrix-bmp2jpg" "$work/$name.bmp" "$work/ours.jpg")
        c=$(count /usr/bin/cjpeg -quality 90 -dct float -baseline -outfile "$work/theirs.jpg" "$work/$name.bmp")
        echo "  $name instructions: kestrix $o   cjpeg $c   ratio $(python3 -c "print(f'{$o/$c:.2f}x')")"
    done
fi
echo "(b) whole capture"
"$build/bench/kestrix-bench-capture" "$runs"
