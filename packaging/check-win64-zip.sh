#!/usr/bin/env bash
# Checks the Windows zip as a user's clean Windows would take it: unpacked into an
# empty folder, run under Wine in a fresh prefix with nothing else on its path, on a
# virtual X screen with Qt's windows platform plugin. The program as shipped starts
# and captures; kestrix-embed puts another loader in (capture fails), then the
# simulated handheld back (capture works again, at the size asked of it). The title
# says 演示 exactly while the simulated handheld is the loader.
#   packaging/check-win64-zip.sh ZIP OTHER_LOADER.exe SIMHANDHELD.exe
set -euo pipefail
zip=$(realpath "$1")
other=$(realpath "$2")
sim=$(realpath "$3")
plain='BlackBerry 屏幕抓图工具'
demo="$plain（演示）"
# The reports' caption: "Kestrix" and the version's first two numbers, as the zip's name has them.
report="Kestrix $(basename "$zip" | sed -E 's/^kestrix-([0-9]+\.[0-9]+)\..*/\1/')"
check=check-win64-zip
. "$(dirname "$(realpath "$0")")/wine-check.sh"

mkdir "$dir/unpacked" "$dir/shots" "$dir/home"
unzip -q "$zip" -d "$dir/unpacked"
app=$(echo "$dir"/unpacked/*/)
app=${app%/}
[ -f "$app/kestrix.exe" ] && [ -f "$app/kestrix-embed.exe" ] && [ -f "$app/README.txt" ] ||
    fail "the zip has no folder with kestrix.exe, kestrix-embed.exe and README.txt"

start_wine
system32=$WINEPREFIX/drive_c/windows/system32

# Every DLL that a program or DLL of the zip imports is in the zip or is Windows's
# own: in its system32, or an API set (api-ms-*, ext-ms-*) that its loader maps.
shopt -s nocaseglob
missing=$(cd "$app" && find . -iname '*.exe' -o -iname '*.com' -o -iname '*.dll' | while read -r f; do
    x86_64-w64-mingw32-objdump -p "$f" | awk '/DLL Name:/ {print $3}'
done | sort -fu | while read -r dll; do
    case ${dll,,} in api-ms-win-* | ext-ms-win-*) continue ;; esac
    found=$(find "$app" -maxdepth 1 -iname "$dll" | head -n1)
    [ -n "$found" ] || [ -n "$(find "$system32" -maxdepth 1 -iname "$dll" | head -n1)" ] || echo "$dll"
done)
[ -z "$missing" ] || fail "DLLs imported but neither in the zip nor Windows's own: $missing"
say "every imported DLL is in the zip or in Windows's system32"

timeout 60 "$wine" reg add 'HKCU\SOFTWARE\kestrix' /v snappath /t REG_SZ /d "$(winpath "$dir/shots")" /f \
    >"$dir/reg.log" 2>&1 || fail "reg add failed"


shots=$dir/shots
# Starts the unpacked kestrix.exe, finds its window by the TITLE it must have, clicks
# its capture button and waits for the outcome: a new JPEG of SIZE, or (SIZE "fails")
# the failure report and no JPEG.
capture() { # run-name title size [env...]
    local run=$1 title=$2 size=$3 before w pid
    shift 3
    before=$(jpegs)
    (cd "$dir/home" && env "$@" "$wine" "$app/kestrix.exe" >"$dir/$run.log" 2>&1 </dev/null) 2>/dev/null &
    pid=$!
    within 60 shown "$title" || fail "$run: no Kestrix window titled $title appeared"
    w=$(window "$title")
    local outcome=(more_jpegs_than "$before")
    [ "$size" != fails ] || outcome=(shown "$report")
    click_capture "$run" "$w" "${outcome[@]}"
    if [ "$size" = fails ]; then
        [ "$(jpegs)" -eq "$before" ] || fail "$run: a JPEG was saved"
        say "$run: the capture failed with a report, nothing saved ($clicks click(s))"
    else
        local new
        new=$(ls -t "$shots"/*.jpg | head -n1)
        # Saved under a temporary name, then renamed: the file is whole once it is there.
        local got
        got=$(identify -format '%m %wx%h' "$new") || fail "$run: $(basename "$new") is not a picture"
        [ "$got" = "JPEG $size" ] || fail "$run: $(basename "$new") is $got, not JPEG $size"
        say "$run: saved $(basename "$new") ($got, $(stat -c %s "$new") bytes; $clicks click(s))"
    fi
    "$wineserver" -k 2>/dev/null || true
    settle
    wait "$pid" 2>/dev/null || true
}
embed() { # loader
    timeout 60 "$wine" "$app/kestrix-embed.exe" "$(winpath "$1")" >"$dir/embed.log" 2>&1 </dev/null ||
        fail "kestrix-embed $(basename "$1") failed"
    say "kestrix-embed $(basename "$1"): $(tr -d '\r' <"$dir/embed.log" | tr '\n' ' ')"
}

capture shipped "$demo" 480x360
embed "$other"
capture other-loader "$plain" fails
embed "$sim"
capture embedded "$demo" 321x123 KXSIM_WIDTH=321 KXSIM_HEIGHT=123
say "ok"
