#!/bin/sh
# Runs a test program in a Wine prefix of its own whose desktop is set to a DPI
# (HKCU\Control Panel\Desktop LogPixels; the wineserver restarts to apply it).
#   dpi_prefix_run.sh <x64|x86> <prefix> <dpi> <program> [args...]
arch=$1
prefix=$2
dpi=$3
shift 3
here=$(dirname "$0")
"$here/../../../cmake/wine-prefix.sh" "$prefix" || exit 1
export WINEPREFIX="$prefix" WINEDEBUG=-all QVL_SPLASH_DPI="$dpi"
unset DISPLAY WAYLAND_DISPLAY
case "$arch" in
    x64) wine=/usr/lib/wine/wine64 ;;
    x86) wine=/usr/lib/wine/wine ;;
    *) echo "dpi_prefix_run: unknown architecture $arch" >&2; exit 1 ;;
esac
exec 9>"$prefix.dpi.lock"
flock 9
if [ "$(cat "$prefix/.qvl-dpi" 2>/dev/null)" != "$dpi" ]; then
    $wine reg add "HKCU\\Control Panel\\Desktop" /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 || exit 1
    /usr/lib/wine/wineserver -k
    /usr/lib/wine/wineserver -w
    echo "$dpi" >"$prefix/.qvl-dpi"
fi
$wine "$@"
