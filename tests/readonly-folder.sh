#!/bin/sh
# Makes (or removes) a folder in which no file can be made, not even by root: immutable
# where the file system allows it, else without write permission. The tests run under
# Wine cannot do this from inside, where a folder keeps no access rights.
#   tests/readonly-folder.sh make|remove DIR
set -eu
dir=$2
case $1 in
make)
    [ ! -d "$dir" ] || chattr -i "$dir" 2>/dev/null || true
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ "$(id -u)" = 0 ]; then chattr +i "$dir"; else chmod 555 "$dir"; fi
    if (: >"$dir/probe") 2>/dev/null; then
        rm -f "$dir/probe"
        echo "readonly-folder: $dir still takes files" >&2
        exit 1
    fi
    ;;
remove)
    chattr -i "$dir" 2>/dev/null || true
    chmod 755 "$dir" 2>/dev/null || true
    rm -rf "$dir"
    ;;
*)
    echo "usage: readonly-folder.sh make|remove DIR" >&2
    exit 2
    ;;
esac
