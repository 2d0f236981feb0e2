#!/usr/bin/env bash
# Captures whose loader prints 0, 1, 5, 50 and 500 MB on standard output or on standard
# error before it writes the bitmap, against a quiet loader, and against the loader
# itself writing the same into a pipe that is read and thrown away, interleaved: the
# capture's extra time and the window's memory afterwards. Usage: bench/output.sh [BUILD_DIR] [RUNS]
set -euo pipefail
build=${1:-build}; runs=${2:-7}
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/run; mkdir -m 700 "$XDG_RUNTIME_DIR"
"$build/bench/kestrix-bench-capture" --output "$runs"
