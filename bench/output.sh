#!/usr/bin/env bash
# A capture whose loader prints 50 MB, and one that prints 500 MB, before it writes the
# bitmap, against the same capture from a loader that prints nothing, alternating in one
# run: click to saved file and the window's peak memory over idle.
# Usage: bench/output.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}; runs=${2:-5}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/run; mkdir -m 700 "$XDG_RUNTIME_DIR"
"$build/bench/kestrix-bench-capture" --output "$runs"
