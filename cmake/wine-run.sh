#!/bin/sh
# Runs a Windows program of this build under Wine.
#   wine-run.sh <x64|x86> <prefix base> <program> [args...]
# Tests that show windows set QVL_NEEDS_DISPLAY=1: they run in "<base>-gui" on the
# Xvfb display named by QVL_XVFB_DISPLAY. Every other run has DISPLAY unset, so a
# stray message box returns at once instead of waiting for a click.
arch=$1
base=$2
shift 2
here=$(dirname "$0")
if [ "${QVL_NEEDS_DISPLAY:-0}" = 1 ]; then
    prefix="$base-gui"
    if [ -z "${QVL_XVFB_DISPLAY:-}" ]; then
        echo "wine-run: this test needs a display; run it through scripts/test.sh (Xvfb)" >&2
        exit 1
    fi
    export DISPLAY="$QVL_XVFB_DISPLAY"
else
    prefix="$base"
    unset DISPLAY
fi
unset WAYLAND_DISPLAY
export WINEPREFIX="$prefix" WINEDEBUG=-all
"$here/wine-prefix.sh" "$prefix" || exit 1
case "$arch" in
    x64) exec /usr/lib/wine/wine64 "$@" ;;
    x86) exec /usr/lib/wine/wine "$@" ;;
    *) echo "wine-run: unknown architecture $arch" >&2; exit 1 ;;
esac
