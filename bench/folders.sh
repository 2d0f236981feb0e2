#!/usr/bin/env bash
# Entering a folder of 2,000 to 20,000 subfolders and back, against a bare sorted listing,
# in interleaved pairs. Usage: bench/folders.sh [BUILD_DIR]
set -euo pipefail
"${1:-build}/bench/kestrix-bench-folders"
