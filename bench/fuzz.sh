#!/usr/bin/env bash
# Fuzzes, with AddressSanitizer and UndefinedBehaviorSanitizer, for SECONDS each (default
# 600), both at once: the path from the loader's bitmap bytes to the JPEG, and the log of
# the loader's output (every read boundary, any encoding). Seeds: every bitmap kind the
# simulated handheld writes, the bitmap fixtures, and what the simulated handheld and the
# stand-in bjavaloader print in each of their modes. Prints each target's coverage at the
# end and whether it was still growing. Usage: bench/fuzz.sh [BUILD_DIR] [SECONDS] [JOBS]
# Crashes land in BUILD_DIR/fuzz/; keep each in tests/fuzz/regressions/ once mended.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}; seconds=${2:-600}; jobs=${3:-1}
out=$PWD/$build/fuzz
rm -rf "$out/seeds" "$out/seeds-log"
mkdir -p "$out/corpus" "$out/corpus-log" "$out/seeds" "$out/seeds-log"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
clang++ "${flags[@]}" -Icapture capture/bitmapreader.cpp capture/jpegencoder.cpp \
    tests/fuzz/fuzz_bitmap.cpp -ljpeg -o "$out/fuzz_bitmap"
# Qt itself is not instrumented; the log is.
clang++ "${flags[@]}" -fPIC $(pkg-config --cflags Qt6Core) -Icapture capture/loaderlog.cpp \
    tests/fuzz/fuzz_loaderlog.cpp $(pkg-config --libs Qt6Core) -o "$out/fuzz_loaderlog"

sim=$PWD/$build/tools/kestrix-simhandheld
seed() { # name, then KXSIM settings
    local name=$1; shift
    env KXSIM_WIDTH=37 KXSIM_HEIGHT=23 "$@" "$sim" -u screenshot "$out/seeds/$name.bmp" >/dev/null
}
for bpp in 1 4 8 16 24 32; do
    seed "b$bpp-bottomup" KXSIM_BPP=$bpp
    seed "b$bpp-topdown" KXSIM_BPP=$bpp KXSIM_ORDER=topdown
done
seed b8-rle KXSIM_BPP=8 KXSIM_COMPRESSION=rle
seed b4-rle KXSIM_BPP=4 KXSIM_COMPRESSION=rle
seed b16-fields KXSIM_BPP=16 KXSIM_COMPRESSION=bitfields
seed b32-fields-v5 KXSIM_BPP=32 KXSIM_COMPRESSION=bitfields KXSIM_HEADER=v5
seed b24-core KXSIM_BPP=24 KXSIM_HEADER=core
seed b8-core KXSIM_BPP=8 KXSIM_HEADER=core
# Larger than 64 KB: a JPEG that outgrows the encoder's first buffer, long RLE streams;
# inputs up to 1 MB reach those.
env KXSIM_WIDTH=300 KXSIM_HEIGHT=200 KXSIM_BPP=24 "$sim" -u screenshot "$out/seeds/b24-300x200.bmp" >/dev/null
env KXSIM_WIDTH=640 KXSIM_HEIGHT=480 KXSIM_BPP=8 KXSIM_COMPRESSION=rle "$sim" -u screenshot "$out/seeds/b8-rle-640x480.bmp" >/dev/null
cp tests/fuzz/regressions/* tests/fixtures/*.bmp "$out/seeds/"

# Log seeds: two bytes of the target's own (the bound, the reads), then the output.
logseed() { # name, bound byte, reads byte; the output on standard input
    { printf "\\x$(printf %02x "$2")\\x$(printf %02x "$3")"; cat; } > "$out/seeds-log/$1"
}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
for mode in ok nodevice password invalid; do
    KXSIM_MODE=$mode "$sim" -u screenshot "$work/x.bmp" </dev/null 2>&1 | logseed "sim-$mode" 64 16 || true
done
for text in english chinese; do
    KXSIM_MODE=flood KXSIM_FLOOD_BYTES=3000 KXSIM_FLOOD_TEXT=$text "$sim" -u screenshot "$work/x.bmp" 2>&1 |
        logseed "sim-flood-$text" 0 $((0x5f))
done
for mode in nodevice usb-error barry-error std-exception password-rejected few-tries usage; do
    FAKE_BJAVALOADER_MODE=$mode sh tests/fixtures/bjavaloader screenshot "$work/x.bmp" 2>&1 | logseed "bjava-$mode" 200 $((0x30)) || true
done
grep -o '设备已锁定[^"]*' tools/bjavaloader-adapter | logseed adapter-locked 16 $((0x21))
# The same Chinese in the 8-bit encodings a Windows loader may print in.
for enc in GBK GB18030; do
    grep -o '设备已锁定[^"]*' tools/bjavaloader-adapter | iconv -f UTF-8 -t $enc | logseed "adapter-locked-$enc" 40 $((0x13))
done

run() { # target, corpus, seeds, max_len
    local target=$1 corpus=$2 seeds=$3 maxlen=$4 parallel=()
    [ "$jobs" -gt 1 ] && parallel=(-fork="$jobs")
    cd "$out"
    ASAN_OPTIONS=detect_leaks=1 "./$target" -max_total_time="$seconds" -max_len="$maxlen" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -print_pcs=0 "${parallel[@]}" "$corpus" "$seeds" 2>&1 |
        python3 -u -c '
import re, sys, time
start = time.monotonic()
for line in sys.stdin:
    print(f"{time.monotonic() - start:7.1f}s {line}", end="", flush=True)' > "$target.log"
}
status=0
run fuzz_bitmap corpus seeds 1048576 & bitmap=$!
run fuzz_loaderlog corpus-log seeds-log 65536 & loaderlog=$!
wait $bitmap || status=1
wait $loaderlog || status=1
python3 - "$out" "$seconds" <<'PY' || status=1
import re, sys
sys.path.insert(0, "bench")
import benchlib as b
out, seconds = sys.argv[1], float(sys.argv[2])
print(f"fuzzing, {seconds:.0f} s a target:")
for target in ("fuzz_bitmap", "fuzz_loaderlog"):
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
