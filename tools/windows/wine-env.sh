# Sourced by what runs the Windows tests: Wine headless in a prefix of the build's own
# ($build/wine, or $KESTRIX_WINEPREFIX; made once), no window, no prompts, and the DLLs found
# where tools/windows/build-deps.sh put them. Needs $build, $qt and $jpeg; sets $wine.
wine=/usr/lib/wine/wine64
export WINEPREFIX=${KESTRIX_WINEPREFIX:-$build/wine} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY # headless also on a desktop: Qt's offscreen platform, no X windows
# A prefix cut off half-made is made again, and so is one made before wine32 was
# there (it has no 32-bit half for the 32-bit loader's tests).
if [ ! -f "$WINEPREFIX/.kestrix-ready-wow64" ]; then
    echo "Making a Wine prefix in $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    "$wine" wineboot -i >/dev/null 2>&1 </dev/null
    /usr/lib/wine/wineserver -w
    [ -d "$WINEPREFIX/drive_c/windows/syswow64" ] ||
        { echo "The Wine prefix has no 32-bit half: is wine32 installed?" >&2; exit 1; }
    touch "$WINEPREFIX/.kestrix-ready-wow64"
fi
winpath() { printf 'Z:%s' "${1//\//\\}"; }
mingw_runtime() { x86_64-w64-mingw32-g++-posix -print-file-name="$1"; }
WINEPATH="$(winpath "$qt/bin");$(winpath "$jpeg/bin");$(winpath "$(dirname "$(mingw_runtime libstdc++-6.dll)")")"
WINEPATH+=";$(winpath "$(dirname "$(realpath "$(mingw_runtime libwinpthread-1.dll)")")")"
export WINEPATH
# Wine hands the program only variables with this prefix, without it.
export WINEQT_QPA_PLATFORM=offscreen WINEQT_FORCE_STDERR_LOGGING=1
export WINEQT_QPA_FONTDIR="Z:/usr/share/fonts/truetype/wqy"
