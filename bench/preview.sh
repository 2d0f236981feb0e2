#!/usr/bin/env bash
# The preview of a 4000 x 3000 screen: its time and memory, against Qt's smooth scaling.
# Usage: bench/preview.sh [BUILD_DIR] [RUNS]
set -euo pipefail
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/run; mkdir -m 700 "$XDG_RUNTIME_DIR"
"${1:-build}/bench/kestrix-bench-preview" ${2:+"$2"}
