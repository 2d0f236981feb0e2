#!/usr/bin/env bash
# The seeds of bench/fuzz.sh, made into OUT (seeds/, seeds-log/, seeds-causes/ and the
# dictionary causes.dict) from what the project has now: every bitmap kind the simulated
# handheld writes, the bitmap fixtures, what the simulated handheld, the adapter and the
# stand-in bjavaloader print, and the loader texts of the tests' cause table. Fails, naming
# it, when a seed comes out empty: a text that has gone from the project seeds nothing.
#   bench/fuzz-seeds.sh SIMHANDHELD OUT
set -euo pipefail
cd "$(dirname "$0")/.."
sim=$1 out=$2
rm -rf "$out/seeds" "$out/seeds-log" "$out/seeds-causes"
mkdir -p "$out/seeds" "$out/seeds-log" "$out/seeds-causes"
nonempty() { # file, what it holds
    [ -s "$1" ] || { echo "fuzz-seeds.sh: ${2:-$1} came out empty" >&2; exit 1; }
}
seed() { # name, then KXSIM settings
    local name=$1; shift
    env KXSIM_WIDTH=37 KXSIM_HEIGHT=23 "$@" "$sim" -u screenshot "$out/seeds/$name.bmp" >/dev/null
    nonempty "$out/seeds/$name.bmp"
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
# Damaged pixel data, each refused: runs and deltas past the picture, indexes past the palette.
for damage in run-past-edge delta-past-end palette-index; do
    seed "b8-rle-$damage" KXSIM_BPP=8 KXSIM_COMPRESSION=rle KXSIM_DAMAGE=$damage
    seed "b4-rle-$damage" KXSIM_BPP=4 KXSIM_COMPRESSION=rle KXSIM_DAMAGE=$damage
done
seed b8-palette-index KXSIM_BPP=8 KXSIM_DAMAGE=palette-index
seed b4-palette-index KXSIM_BPP=4 KXSIM_DAMAGE=palette-index
# Larger than 64 KB: a JPEG that outgrows the encoder's first buffer, long RLE streams;
# inputs up to 1 MB reach those.
seed b24-300x200 KXSIM_WIDTH=300 KXSIM_HEIGHT=200 KXSIM_BPP=24
seed b8-rle-640x480 KXSIM_WIDTH=640 KXSIM_HEIGHT=480 KXSIM_BPP=8 KXSIM_COMPRESSION=rle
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
    nonempty "$work/said" "what \"$*\" printed"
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
# The adapter's own words, without a bjavaloader to run.
textseed adapter-missing 16 $((0x21)) 1 env KESTRIX_BJAVALOADER="$work/no-bjavaloader" sh tools/bjavaloader-adapter -u screenshot "$bmp"
# Chinese in the 8-bit encodings a Windows loader may print in: ten whole lines of the
# simulated handheld's, so that no character is cut.
for enc in GBK GB18030; do
    textseed "sim-chinese-$enc" 40 $((0x13)) 1 sh -c 'KXSIM_MODE=flood KXSIM_FLOOD_BYTES=310 KXSIM_FLOOD_TEXT=chinese "$1" -u screenshot "$2" |
        iconv -f UTF-8 -t "$3"' - "$sim" "$bmp" "$enc"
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
    assert said or name == "silent failure", f"the cause table's row {name!r} came out empty"
    with open(f"{out}/seeds-causes/table-{i:02d}", "wb") as f:
        f.write(bytes([outcomes.index(outcome)]) + struct.pack("<i", int(status)) + said)
words = set(re.findall(r'QLatin1String\("([^"]+)"\)', open("capture/loader/failurecause.cpp", encoding="utf-8").read()))
words |= {"tries", "attempts", "left", "remaining", "password", "than ", "\n", ": "}
with open(f"{out}/causes.dict", "w", encoding="utf-8") as f:
    for w in sorted(words):
        f.write('"' + w.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\x0a") + '"\n')
PY

