#!/bin/sh
# validate.sh TOOL ARGS...: runs a validator and fails on anything it reports, warnings
# and hints included (appstreamcli's pedantic notes are shown but pass).
# With no TOOL (not installed, in a build that makes no package) the check is skipped.
[ -n "$1" ] || { echo "validator not installed: skipped"; exit 77; }
out=$("$@" 2>&1)
status=$?
printf '%s\n' "$out"
[ "$status" -eq 0 ] || exit "$status"
case $1 in
*desktop-file-validate) [ -z "$out" ] ;;
esac
