#!/bin/sh
# Builds everything and runs the whole test suite for x64 and x86 under Wine.
#   scripts/test.sh [ctest arguments...]   e.g. -L harness  or  -R Config
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QVL_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" all || exit 1

# One private X display for the tests that show windows.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do [ -s "$display_file" ] && break; sleep 0.1; done
QVL_XVFB_DISPLAY=":$(cat "$display_file")"
export QVL_XVFB_DISPLAY
rm -f "$display_file"

prefixes=""
for arch in x64 x86; do
    prefixes="$prefixes $build/$arch/wineprefix $build/$arch/wineprefix-gui"
done
stop() {
    for prefix in $prefixes; do "$root/cmake/wine-prefix.sh" "$prefix" --stop; done
    kill "$xvfb_pid" 2>/dev/null
}
trap stop EXIT INT TERM
starts=""
for prefix in $prefixes; do
    "$root/cmake/wine-prefix.sh" "$prefix" --start &
    starts="$starts $!"
done
for pid in $starts; do wait "$pid" || { echo "could not prepare the Wine prefixes" >&2; exit 1; }; done

status=0
jobs=$(nproc)
for arch in x64 x86; do
    echo "== tests for $arch"
    # A failed test runs once more: about one Wine start in a thousand ends at once
    # with no output (seen three times, never reproduced alone). A real failure fails
    # twice and is reported.
    (cd "$build/$arch" && ctest -j"$jobs" --output-on-failure --timeout 300 --repeat until-pass:2 "$@") ||
        status=1
done
# The JNI start sequence, built natively and run against the JDKs of this machine.
echo "== host tests against real JDKs"
if cmake -S "$root/tests/host" -B "$build/host" -G Ninja >/dev/null && cmake --build "$build/host"; then
    (cd "$build/host" && ctest -j"$jobs" --output-on-failure --timeout 300 "$@") || status=1
else
    status=1
fi
exit $status
