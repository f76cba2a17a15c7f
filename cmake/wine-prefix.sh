#!/bin/sh
# Makes the Wine prefix <dir> once (Windows 10, no Mono/Gecko prompts).
# Safe to call from many tests at once.
#   wine-prefix.sh <dir>          make it if missing
#   wine-prefix.sh <dir> --start  the same, then a persistent wineserver (test runs)
#   wine-prefix.sh <dir> --stop   stop the prefix's wineserver
prefix=$1
export WINEPREFIX="$prefix" WINEDEBUG=-all
if [ "${2:-}" = --stop ]; then
    [ -d "$prefix" ] && /usr/lib/wine/wineserver -k >/dev/null 2>&1
    exit 0
fi
if [ "${2:-}" = --start ]; then
    "$0" "$prefix" || exit 1
    # Refuses quietly when a server for the prefix runs already.
    /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
    # Start the prefix's own processes (services, explorer) now, with no pipes of
    # ours: started by the first test they would inherit its output pipes and hold
    # them open for as long as the server lives.
    case "$prefix" in
        *-gui) export DISPLAY="${QVL_XVFB_DISPLAY:-}" ;;
        *) unset DISPLAY ;;
    esac
    /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 cmd.exe /c exit </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine cmd.exe /c exit </dev/null >/dev/null 2>&1
    exit 0
fi
[ -f "$prefix/.qvl-ready" ] && exit 0
mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
if [ ! -f "$prefix/.qvl-ready" ]; then
    rm -rf "$prefix"
    mkdir -p "$prefix"
    # The prefix's desktop process keeps the display it was started with.
    case "$prefix" in
        *-gui) export DISPLAY="${QVL_XVFB_DISPLAY:-}" ;;
        *) unset DISPLAY ;;
    esac
    export WINEDLLOVERRIDES="mscoree,mshtml="
    /usr/lib/wine/wineserver -p </dev/null >/dev/null 2>&1
    /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1 || { echo "wine-prefix: wineboot failed" >&2; exit 1; }
    /usr/lib/wine/wine64 winecfg /v win10 </dev/null >/dev/null 2>&1
    # Start afresh: in the server that made the prefix, the first window of a test
    # cannot be created (seen with the display prefix).
    /usr/lib/wine/wineserver -k </dev/null >/dev/null 2>&1
    /usr/lib/wine/wineserver -w </dev/null >/dev/null 2>&1
    touch "$prefix/.qvl-ready"
fi
