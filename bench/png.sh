#!/usr/bin/env bash
# Kestrix's PNG of large photo-like and flat screens against a fast libpng encode.
# Usage: bench/png.sh [BUILD_DIR] [RUNS]
set -euo pipefail
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
export XDG_RUNTIME_DIR=$work/run; mkdir -m 700 "$XDG_RUNTIME_DIR"
"${1:-build}/bench/kestrix-bench-png" ${2:+"$2"}
