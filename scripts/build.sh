#!/bin/sh
# Builds every deliverable for x64 and x86 into out/<arch>/ and lists them.
#   scripts/build.sh [all]   "all" also builds the test and benchmark programs
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=${QVL_BUILD_DIR:-$root/build}
target=deliverables
[ "${1:-}" = all ] && target=all
for arch in x64 x86; do
    if [ ! -f "$build/$arch/build.ninja" ]; then
        cmake -S "$root" -B "$build/$arch" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$arch.cmake" >/dev/null
    fi
    cmake --build "$build/$arch" --target "$target"
    mkdir -p "$root/out/$arch"
    for file in temp.exe service-launcher.exe app-launcher.exe delhelper.exe qvlinst.dll; do
        [ -f "$build/$arch/windows/$file" ] && cp "$build/$arch/windows/$file" "$root/out/$arch/"
    done
done
echo "deliverables in $root/out:"
(cd "$root/out" && ls -l x64/* x86/* | awk '{printf "  %-28s %9d bytes\n", $9, $5}')
