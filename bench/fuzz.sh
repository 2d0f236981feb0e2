#!/usr/bin/env bash
# Fuzzes, with AddressSanitizer and UndefinedBehaviorSanitizer, for SECONDS each (default
# 600), all at once: the path from the loader's bitmap bytes to the JPEG, the log of the
# loader's output (every read boundary, any encoding), and the cause a failed capture is
# given from that output. Seeds: every bitmap kind the simulated handheld writes, damaged
# ones too, the bitmap fixtures, what the simulated handheld, the adapter and the stand-in
# bjavaloader print in each of their modes, and the loader texts of the tests' cause table
# (bench/fuzz-seeds.sh, which fails when a seed comes out empty). Prints each target's
# coverage at the end and whether it was still growing.
# Usage: bench/fuzz.sh [BUILD_DIR] [SECONDS] [JOBS]
# Crashes land in BUILD_DIR/fuzz/; keep each in tests/fuzz/regressions/ once mended.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}; seconds=${2:-600}; jobs=${3:-1}
out=$PWD/$build/fuzz
mkdir -p "$out/corpus" "$out/corpus-log" "$out/corpus-causes"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
# Each fuzzer's sources as the build compiles them (capture/CMakeLists.txt writes the lists).
sources() {
    local list=$build/fuzz-sources/$1.txt
    [ -s "$list" ] || { echo "fuzz.sh: no $list: configure $build with CMake first" >&2; exit 1; }
    mapfile -t "$2" < "$list"
}
sources bitmap bitmap_sources
sources loaderlog loaderlog_sources
sources causes causes_sources
clang++ "${flags[@]}" -I. "${bitmap_sources[@]}" tests/fuzz/fuzz_bitmap.cpp -ljpeg -o "$out/fuzz_bitmap"
# Qt itself is not instrumented; the log is.
clang++ "${flags[@]}" -fPIC $(pkg-config --cflags Qt6Core) -I. "${loaderlog_sources[@]}" \
    tests/fuzz/fuzz_loaderlog.cpp $(pkg-config --libs Qt6Core) -o "$out/fuzz_loaderlog"
clang++ "${flags[@]}" -fPIC $(pkg-config --cflags Qt6Core) -I. "${causes_sources[@]}" \
    tests/fuzz/fuzz_causes.cpp $(pkg-config --libs Qt6Core) -o "$out/fuzz_causes"

bench/fuzz-seeds.sh "$PWD/$build/tools/kestrix-simhandheld" "$out"

run() { # target, corpus, seeds, max_len, libFuzzer options...
    local target=$1 corpus=$2 seeds=$3 maxlen=$4 parallel=()
    shift 4
    [ "$jobs" -gt 1 ] && parallel=(-fork="$jobs")
    cd "$out"
    # Every allocation filled (not only its first 4 KiB): a pixel the decoder never wrote
    # is then never an opaque pixel left over from an earlier image.
    ASAN_OPTIONS=detect_leaks=1:max_malloc_fill_size=2147483647 "./$target" -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -print_pcs=0 "${parallel[@]}" "$@" "$corpus" "$seeds" 2>&1 |
        python3 -u -c '
import re, sys, time
start = time.monotonic()
for line in sys.stdin:
    print(f"{time.monotonic() - start:7.1f}s {line}", end="", flush=True)' > "$target.log"
}
status=0
run fuzz_bitmap corpus seeds 1048576 & bitmap=$!
# The log's bound is at most 4 KiB: 64 KB reaches every drop. A run keeps the last 64 KiB
# for the causes, and drops only past twice that: larger inputs reach the cut.
run fuzz_loaderlog corpus-log seeds-log 65536 & loaderlog=$!
run fuzz_causes corpus-causes seeds-causes 262144 -dict=causes.dict & causes=$!
wait $bitmap || status=1
wait $loaderlog || status=1
wait $causes || status=1
python3 - "$out" "$seconds" <<'PY' || status=1
import re, sys
sys.path.insert(0, "bench")
import benchlib as b
out, seconds = sys.argv[1], float(sys.argv[2])
print(f"fuzzing, {seconds:.0f} s a target:")
for target in ("fuzz_bitmap", "fuzz_loaderlog", "fuzz_causes"):
    log = open(f"{out}/{target}.log", encoding="utf-8", errors="replace").read()
    points = [(float(t), int(c)) for t, c in re.findall(r"^\s*([\d.]+)s .*?\bcov: (\d+)", log, re.M)]
    execs = re.findall(r"stat::number_of_executed_units:\s*(\d+)", log)
    crashed = re.search(r"ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|SUMMARY: ", log) is not None
    cov = points[-1][1] if points else 0
    grew = [t for (t, c), (_, before) in zip(points[1:], points) if c > before]
    last = grew[-1] if grew else 0.0
    # Still growing: new coverage in the last fifth of the run.
    growing = last >= 0.8 * seconds
    print(f"  {target}: {cov} counters, {execs[-1] if execs else '?'} executions, last new coverage at {last:.0f} s"
          f" ({'still growing' if growing else 'not growing at the end'})")
    b.check("fuzz", f"{target}", f"cov {cov}, last new at {last:.0f} s", f"{seconds:.0f} s run",
            "growing" if growing else "flat", "no crash", not crashed)
b.finish()
PY
exit $status
