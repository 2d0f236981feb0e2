#!/usr/bin/env bash
# Fuzzes the path from the loader's bitmap bytes to the JPEG, with AddressSanitizer and
# UndefinedBehaviorSanitizer, for SECONDS (default 600), from a seed corpus of every bitmap
# kind the simulated handheld writes and the bitmap fixtures. Usage: bench/fuzz.sh [BUILD_DIR] [SECONDS] [JOBS]
# Crashes land in BUILD_DIR/fuzz/; keep each in tests/fuzz/regressions/ once mended.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}; seconds=${2:-600}; jobs=${3:-1}
out=$build/fuzz
mkdir -p "$out/corpus" "$out/seeds"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -Icapture capture/bitmapreader.cpp capture/jpegencoder.cpp tests/fuzz/fuzz_bitmap.cpp \
    -ljpeg -o "$out/fuzz_bitmap"

sim=$build/tools/kestrix-simhandheld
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
[ -d tests/fuzz/regressions ] && cp tests/fuzz/regressions/* "$out/seeds/" 2>/dev/null || true
cp tests/fixtures/*.bmp "$out/seeds/"

cd "$out"
parallel=()
[ "$jobs" -gt 1 ] && parallel=(-jobs="$jobs" -workers="$jobs")
ASAN_OPTIONS=detect_leaks=1 ./fuzz_bitmap -max_total_time="$seconds" -max_len=65536 -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 "${parallel[@]}" corpus seeds
