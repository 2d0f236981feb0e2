#!/usr/bin/env bash
# Fuzzes, with AddressSanitizer and UndefinedBehaviorSanitizer, for SECONDS each (default
# 600), all at once: the path from the loader's bitmap bytes to the JPEG, the log of the
# loader's output (every read boundary, any encoding), and the cause a failed capture is
# given from that output. Seeds: every bitmap kind the simulated handheld writes, damaged
# ones too, the bitmap fixtures, what the simulated handheld and the stand-in bjavaloader
# print in each of their modes, and the loader texts of the tests' cause table. Prints each
# target's coverage at the end and whether it was still growing.
# Usage: bench/fuzz.sh [BUILD_DIR] [SECONDS] [JOBS]
# Crashes land in BUILD_DIR/fuzz/; keep each in tests/fuzz/regressions/ once mended.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}; seconds=${2:-600}; jobs=${3:-1}
out=$PWD/$build/fuzz
rm -rf "$out/seeds" "$out/seeds-log" "$out/seeds-causes"
mkdir -p "$out/corpus" "$out/corpus-log" "$out/corpus-causes" "$out/seeds" "$out/seeds-log" "$out/seeds-causes"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
clang++ "${flags[@]}" -Icapture capture/rgbimage.cpp capture/bitmapreader.cpp capture/jpegencoder.cpp \
    tests/fuzz/fuzz_bitmap.cpp -ljpeg -o "$out/fuzz_bitmap"
# Qt itself is not instrumented; the log is.
clang++ "${flags[@]}" -fPIC $(pkg-config --cflags Qt6Core) -Icapture capture/loaderlog.cpp \
    tests/fuzz/fuzz_loaderlog.cpp $(pkg-config --libs Qt6Core) -o "$out/fuzz_loaderlog"
clang++ "${flags[@]}" -fPIC $(pkg-config --cflags Qt6Core) -Icapture capture/failurecause.cpp capture/loaderlog.cpp \
    tests/fuzz/fuzz_causes.cpp $(pkg-config --libs Qt6Core) -o "$out/fuzz_causes"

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
# Damaged pixel data, each refused: runs and deltas past the picture, indexes past the palette.
for damage in run-past-edge delta-past-end palette-index; do
    seed "b8-rle-$damage" KXSIM_BPP=8 KXSIM_COMPRESSION=rle KXSIM_DAMAGE=$damage
    seed "b4-rle-$damage" KXSIM_BPP=4 KXSIM_COMPRESSION=rle KXSIM_DAMAGE=$damage
done
seed b8-palette-index KXSIM_BPP=8 KXSIM_DAMAGE=palette-index
seed b4-palette-index KXSIM_BPP=4 KXSIM_DAMAGE=palette-index
seed b8-core KXSIM_BPP=8 KXSIM_HEADER=core
# Larger than 64 KB: a JPEG that outgrows the encoder's first buffer, long RLE streams;
# inputs up to 1 MB reach those.
env KXSIM_WIDTH=300 KXSIM_HEIGHT=200 KXSIM_BPP=24 "$sim" -u screenshot "$out/seeds/b24-300x200.bmp" >/dev/null
env KXSIM_WIDTH=640 KXSIM_HEIGHT=480 KXSIM_BPP=8 KXSIM_COMPRESSION=rle "$sim" -u screenshot "$out/seeds/b8-rle-640x480.bmp" >/dev/null
cp tests/fuzz/regressions/* tests/fixtures/*.bmp "$out/seeds/"

# Seeds of the two text targets from one loader run: for the log, two bytes of the target's
# own (the bound, the reads) before the output; for the causes, how the run ended (an index
# into LoaderRun::Outcome) and its exit status.
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
header() { # outcome index, exit status
    python3 -c 'import struct, sys; sys.stdout.buffer.write(bytes([int(sys.argv[1])]) + struct.pack("<i", int(sys.argv[2])))' "$@"
}
textseed() { # name, bound byte, reads byte, outcome index; then the loader's command line
    local name=$1 bound=$2 reads=$3 outcome=$4 status=0
    shift 4
    "$@" </dev/null >"$work/said" 2>&1 || status=$?
    { printf "\\x$(printf %02x "$bound")\\x$(printf %02x "$reads")"; cat "$work/said"; } > "$out/seeds-log/$name"
    { header "$outcome" "$status"; cat "$work/said"; } > "$out/seeds-causes/$name"
}
bmp=$work/x.bmp
for mode in ok nodevice nobitmap invalid; do
    textseed "sim-$mode" 64 16 1 env KXSIM_MODE=$mode "$sim" -u screenshot "$bmp"
done
for text in english chinese; do
    textseed "sim-flood-$text" 0 $((0x5f)) 1 env KXSIM_MODE=flood KXSIM_FLOOD_BYTES=3000 KXSIM_FLOOD_TEXT=$text "$sim" -u screenshot "$bmp"
done
# A locked handheld as each loader meets it: rejected, too few tries, and (JavaLoader) the
# prompt it waits at, ended as the window ends it.
for style in bjavaloader console; do
    locked=(env KXSIM_PASSWORD=secret KXSIM_LOCK_STYLE=$style)
    textseed "locked-$style-rejected" 90 $((0x27)) 1 "${locked[@]}" "$sim" -wwrong -u screenshot "$bmp"
    textseed "locked-$style-fewtries" 200 $((0x31)) 1 "${locked[@]}" KXSIM_TRIES=2 "$sim" -u screenshot "$bmp"
done
# A flood before the rejection, more than a run keeps: the cut lands before the cause's words.
textseed locked-after-flood 120 $((0x52)) 1 sh -c 'KXSIM_MODE=flood KXSIM_FLOOD_BYTES=200000 KXSIM_FLOOD_TEXT=chinese "$1" -u screenshot "$2"
    KXSIM_PASSWORD=secret KXSIM_LOCK_STYLE=bjavaloader "$1" -wwrong -u screenshot "$2"' - "$sim" "$bmp"
textseed locked-console-prompt 30 $((0x41)) 5 env KXSIM_PASSWORD=secret timeout 1 "$sim" -u screenshot "$bmp"
for mode in nodevice usb-error barry-error std-exception password-rejected few-tries usage; do
    textseed "bjava-$mode" 200 $((0x30)) 1 env FAKE_BJAVALOADER_MODE=$mode sh tests/fixtures/bjavaloader screenshot "$bmp"
done
textseed adapter-locked 16 $((0x21)) 1 grep -o '设备已锁定[^"]*' tools/bjavaloader-adapter
# The same Chinese in the 8-bit encodings a Windows loader may print in.
for enc in GBK GB18030; do
    textseed "adapter-locked-$enc" 40 $((0x13)) 1 sh -c "grep -o '设备已锁定[^\"]*' tools/bjavaloader-adapter | iconv -f UTF-8 -t $enc"
done
# The loaders' words the cause table of the tests holds, each with the outcome and status
# of its row; and the words the causes are told by, as a dictionary.
python3 - "$out" <<'PY'
import re, struct, sys
out = sys.argv[1]
outcomes = ["BitmapReady", "NoBitmap", "TimedOut", "StartFailed", "PipeFailed", "PasswordPrompt"]
src = open("tests/tst_password.cpp", encoding="utf-8").read()
body = src[src.index("void TestPassword::causes_data()"):]
body = body[:body.index("\n}\n")]

class S(str):
    def arg(self, x):
        return S(self.replace("%1", x))

names = {n: S(eval(f"({e})")) for n, e in re.findall(r"const QString (\w+) = (.*?);\n", body, re.S)}
rows = re.findall(r'QTest::newRow\("([^"]*)"\)\s*<< Outcome::(\w+) << (-?\d+)\s*<< (.*?)\s*<< Cause::', body, re.S)
assert len(rows) >= 10, "the cause table's rows were not found"
for i, (name, outcome, status, text) in enumerate(rows):
    said = eval(f"({text})", {}, names).encode("utf-8")
    with open(f"{out}/seeds-causes/table-{i:02d}", "wb") as f:
        f.write(bytes([outcomes.index(outcome)]) + struct.pack("<i", int(status)) + said)
words = set(re.findall(r'QLatin1String\("([^"]+)"\)', open("capture/failurecause.cpp", encoding="utf-8").read()))
words |= {"tries", "attempts", "left", "remaining", "password", "than ", "\n", ": "}
with open(f"{out}/causes.dict", "w", encoding="utf-8") as f:
    for w in sorted(words):
        f.write('"' + w.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\x0a") + '"\n')
PY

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
