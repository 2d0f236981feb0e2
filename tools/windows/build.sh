#!/usr/bin/env bash
# Cross-builds Kestrix for Windows into build-windows/, runs its tests under Wine
# (headless) and gathers kestrix.exe, its console companion kestrix.com and every DLL
# they need in build-windows/dist/.
#   tools/windows/build.sh [BUILD_DIR [CTEST_ARGS...]]
# KESTRIX_WINDOWS_TESTS=0 builds and gathers without running the tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath -m "${1:-build-windows}")
shift || true
toolchain=$PWD/cmake/mingw-w64-x86_64.cmake
jobs=${KESTRIX_JOBS:-$(nproc 2>/dev/null || echo 2)}

deps=$(tools/windows/build-deps.sh "$toolchain")
qt=$(sed -n 1p <<<"$deps")
jpeg=$(sed -n 2p <<<"$deps")
wine=/usr/lib/wine/wine64

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DKESTRIX_WINDOWS_DEPS="$qt;$jpeg" -DCMAKE_PREFIX_PATH="$qt;$jpeg" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$wine" -DKESTRIX_CJPEG="$jpeg/bin/cjpeg.exe" >/dev/null
cmake --build "$build" --parallel "$jobs"

# The folder a user gets: the program, the embedding tool, and what they load.
runtime() { x86_64-w64-mingw32-g++-posix -print-file-name="$1"; }
dist=$build/dist
rm -rf "$dist"
mkdir -p "$dist/platforms" "$dist/styles" "$dist/translations"
cp "$build/kestrix.exe" "$build/kestrix.com" "$build/tools/kestrix-embed.exe" "$dist/"
cp "$qt"/bin/Qt6Core.dll "$qt"/bin/Qt6Gui.dll "$qt"/bin/Qt6Widgets.dll "$dist/"
cp "$qt/plugins/platforms/qwindows.dll" "$dist/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$dist/styles/"
cp "$build/translations/qtbase_zh_CN.qm" "$dist/translations/" # Qt's own texts in Chinese
cp "$jpeg"/bin/libjpeg-*.dll "$dist/"
cp "$(runtime libstdc++-6.dll)" "$(runtime libgcc_s_seh-1.dll)" "$(runtime libwinpthread-1.dll)" "$dist/"
# strip stamps each file with the time; the last commit's time makes the folder reproducible.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2>/dev/null || echo 0)} \
    x86_64-w64-mingw32-strip "$dist"/*.exe "$dist"/*.com "$dist"/*.dll "$dist"/*/*.dll
# Every DLL the folder's programs and plugins load that is not Windows's own is in it.
for dll in $(for f in "$dist"/*.exe "$dist"/*.com "$dist"/*.dll "$dist"/*/*.dll; do
                 x86_64-w64-mingw32-objdump -p "$f" | awk '/DLL Name:/ {print $3}'; done | sort -u); do
    for dir in "$qt/bin" "$jpeg/bin" "$(dirname "$(runtime libstdc++-6.dll)")" /usr/x86_64-w64-mingw32/lib; do
        if [ -f "$dir/$dll" ] && [ ! -f "$dist/$dll" ]; then
            echo "dist lacks $dll (from $dir)" >&2
            exit 1
        fi
    done
done

# ./dev package only needs the folder; the tests are ./dev windows's.
if [ "${KESTRIX_WINDOWS_TESTS:-1}" = 0 ]; then
    echo "Windows build: $dist ($(du -sh "$dist" | cut -f1)), tests not run"
    exit 0
fi

trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
# shellcheck source=tools/windows/wine-env.sh
. tools/windows/wine-env.sh

ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
echo "Windows build: $dist ($(du -sh "$dist" | cut -f1))"
