#!/usr/bin/env bash
# Finds a flaky test, or shows one gone: runs each chosen suite RUNS times pinned to two
# processors while the same suites run beside it, on the same processors, over and over as
# load. Prints each suite's failures out of its runs and keeps a failed run's output; exits
# 1 when any run failed. A tool for developers, not a CI step.
#   tools/flaketest.sh [--wine] [--runs N] [--load N] [--cpus LIST] [--out DIR] BUILD_DIR SUITE...
#     SUITE       a test's ctest name (tst_series), or NAME:FUNCTION[,FUNCTION...] for some of
#                 its test functions (tst_series:shotsComeAtTheInterval)
#     --wine      BUILD_DIR is the Windows build (tools/windows/build.sh): the suites run under
#                 Wine in its prefix ($KESTRIX_WINEPREFIX for another, so that two runs of this
#                 tool do not share one registry), the load in copies of it
#     --runs N    runs of each suite (default 12)
#     --load N    loops of the suites beside them (default 2)
#     --cpus LIST the processors, as taskset takes them (default 0,1)
#     --out DIR   where the failed runs' output goes (default a new folder in /tmp)
# Each suite runs as ctest runs it: its command, environment, folder, fixtures and time bound.
set -euo pipefail
cd "$(dirname "$0")/.."

wine_build= runs=12 loads=2 cpus=0,1 out=
while [ $# -gt 0 ]; do
    case $1 in
    --wine) wine_build=1 ;;
    --runs) runs=$2; shift ;;
    --load) loads=$2; shift ;;
    --cpus) cpus=$2; shift ;;
    --out) out=$2; shift ;;
    -*) sed -n '2,16p' "$0"; exit 2 ;;
    *) break ;;
    esac
    shift
done
[ $# -ge 2 ] || { sed -n '2,16p' "$0"; exit 2; }
build=$(realpath "$1")
shift
out=${out:-$(mktemp -d /tmp/flaketest-XXXXXX)}
mkdir -p "$out"

names=() functions=()
for arg in "$@"; do
    names+=("${arg%%:*}")
    if [ "$arg" = "${arg%%:*}" ]; then functions+=(""); else functions+=("${arg#*:}"); fi
done

# What ctest would run for each suite, and the fixtures they need, as shell words.
# shellcheck disable=SC2016
plan=$(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, shlex, sys
tests = {t["name"]: t for t in json.load(sys.stdin)["tests"]}
def prop(t, name, default=None):
    return next((p["value"] for p in t.get("properties", []) if p["name"] == name), default)
def words(t):
    return shlex.join(t["command"]), shlex.join(prop(t, "ENVIRONMENT", [])), shlex.quote(prop(t, "WORKING_DIRECTORY", "."))
fixtures = []
for name in sys.argv[1:]:
    if name not in tests:
        sys.exit("flaketest: no test %s in the build" % name)
    command, env, folder = words(tests[name])
    print("command[%s]=%s; environment[%s]=%s; folder[%s]=%s; bound[%s]=%d" % (
        name, shlex.quote(command), name, shlex.quote(env), name, folder, name, int(prop(tests[name], "TIMEOUT", 1500))))
    fixtures += [f for f in prop(tests[name], "FIXTURES_REQUIRED", []) if f not in fixtures]
for kind, key in (("setups", "FIXTURES_SETUP"), ("cleanups", "FIXTURES_CLEANUP")):
    for t in tests.values():
        if set(prop(t, key, [])) & set(fixtures):
            command, env, folder = words(t)
            print("%s+=(%s)" % (kind, shlex.quote("cd %s && env %s %s" % (folder, env, command))))
' "${names[@]}")
declare -A command environment folder bound
setups=() cleanups=()
eval "$plan"

if [ -n "$wine_build" ]; then
    deps=$(tools/windows/build-deps.sh "$PWD/cmake/mingw-w64-x86_64.cmake")
    qt=$(sed -n 1p <<<"$deps")
    jpeg=$(sed -n 2p <<<"$deps")
    # shellcheck source=tools/windows/wine-env.sh
    . tools/windows/wine-env.sh
fi
measured_prefix=${WINEPREFIX-}

# Runs suite number $1 once, pinned, its output into $2; its exit status.
run_suite() {
    local name=${names[$1]} args=()
    [ -z "${functions[$1]}" ] || IFS=, read -r -a args <<<"${functions[$1]}"
    (
        cd "${folder[$name]}"
        eval "exec timeout -k 10 ${bound[$name]} taskset -c $cpus env ${environment[$name]} ${command[$name]}"' "${args[@]}"'
    ) >"$2" 2>&1 </dev/null
}

# Ends every process of the session `setsid` gave a loop or a run: timeout puts the suite in a
# process group of its own, but never in another session.
end_session() {
    local stat line fields pid
    for stat in /proc/[0-9]*/stat; do
        line=$(cat "$stat" 2>/dev/null) || continue
        read -r -a fields <<<"${line##*) }" # state, parent, group, session, ...
        pid=${stat#/proc/}
        [ "${fields[3]-}" != "$1" ] || kill "${pid%/stat}" 2>/dev/null || true
    done
}

stop_load() {
    local pid
    for pid in "${load_pids[@]}" ${measured:+"$measured"}; do end_session "$pid"; done
    wait 2>/dev/null || true
    if [ -n "$wine_build" ]; then
        for prefix in "$out"/load-*/wine; do WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; done
        WINEPREFIX=$measured_prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
        rm -rf "$out"/load-*
    fi
    for cleanup in "${cleanups[@]}"; do bash -c "$cleanup" >/dev/null 2>&1 || true; done
}
load_pids=() measured=
trap stop_load EXIT
trap 'exit 130' INT TERM HUP

for setup in "${setups[@]}"; do bash -c "$setup" >/dev/null 2>&1 || { echo "flaketest: a fixture failed: $setup" >&2; exit 1; }; done

# What runs a suite, for the process groups of their own that the load and each measured run
# are: ended with their whole group when this script ends, also when it is killed.
suite_code="$(declare -f run_suite); $(declare -p names functions command environment folder bound cpus);"
measure() { # suite number, its output
    setsid bash -c "$suite_code"' run_suite "$0" "$1"' "$1" "$2" &
    measured=$!
    local status=0
    wait "$measured" || status=$?
    measured=
    return "$status"
}

# The load: each loop runs every suite in turn, forever, in a process group of its own;
# under Wine in a prefix of its own, as two suites in one prefix share its registry.
for ((l = 1; l <= loads; l++)); do
    if [ -n "$wine_build" ]; then
        mkdir -p "$out/load-$l"
        cp -a "$measured_prefix" "$out/load-$l/wine"
        export WINEPREFIX=$out/load-$l/wine
    fi
    setsid bash -c "$suite_code"'
        while :; do for i in "${!names[@]}"; do run_suite "$i" /dev/null || true; done; done' &
    load_pids+=($!)
done
[ -z "$wine_build" ] || export WINEPREFIX=$measured_prefix

echo "Running ${names[*]} $runs times each on processors $cpus, with $loads loops of them beside; failed runs go to $out"
declare -A failed
for ((r = 1; r <= runs; r++)); do
    for i in "${!names[@]}"; do
        label=${names[$i]}${functions[$i]:+:${functions[$i]}}
        log=$out/${names[$i]}-$i-run$r.log
        if measure "$i" "$log"; then
            rm -f "$log"
        else
            failed[$label]=$((${failed[$label]:-0} + 1))
            echo "run $r: $label FAILED ($log)"
            grep -E '^(FAIL!|   Loc:|QFATAL)' "$log" | head -n 6 | sed 's/^/    /' || true
        fi
    done
done

status=0
for i in "${!names[@]}"; do
    label=${names[$i]}${functions[$i]:+:${functions[$i]}}
    echo "$label: ${failed[$label]:-0} failed of $runs runs"
    [ "${failed[$label]:-0}" -eq 0 ] || status=1
done
exit $status
