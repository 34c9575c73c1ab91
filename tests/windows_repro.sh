#!/usr/bin/env bash
# Two builds of the same commit give the same bytes. Building the whole
# Windows program twice would cost CI several minutes, so the check is in two
# cheap halves that together cover what can differ between two builds:
#  - the packaging, redone from the programs already built into another folder
#    (signatures, zip, installers: dates, order, codes);
#  - the compiler and linker, with FriBidi's DLL built twice from two copies
#    of the sources at different absolute paths, without the compiler cache
#    (paths in the objects, times in the PE headers).
# Usage: windows_repro.sh <work-dir> <dist-dir>   (from the top of the sources,
# after scripts/windows.sh, with the same SALVANE_SIGN_* and SOURCE_DATE_EPOCH)
set -euo pipefail
work=$1 dist=$2
fail() { echo "windows_repro: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work"
work=$(realpath "$work")

start=$SECONDS
bash scripts/windows.sh --repackage "$work/second" >"$work/repackage.log" 2>&1 ||
  fail "the second packaging failed: $(tail -5 "$work/repackage.log")"
count=0
for second in "$work/second"/*; do
  first=$dist/$(basename "$second")
  cmp -s "$first" "$second" || fail "$(basename "$second") differs from one packaging to the next"
  count=$((count + 1))
done
[ "$count" -ge 3 ] || fail "only $count packages to compare"
echo "windows_repro: packages identical ($count files, $((SECONDS - start)) s)"

start=$SECONDS
copies=("$work/a/src" "$work/copy-b/salvane")
for copy in "${copies[@]}"; do
  mkdir -p "$copy/build/third_party"
  git ls-files -z | xargs -0 cp --parents -t "$copy"
  cp -r build/third_party/src "$copy/build/third_party/"
  (cd "$copy" && env -u CMAKE_C_COMPILER_LAUNCHER -u CMAKE_CXX_COMPILER_LAUNCHER CCACHE_DISABLE=1 \
    cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_SHARED_LINKER_FLAGS_RELEASE=-s \
      -DSALVANE_BUILD_BENCH=OFF >"$work/configure.log" 2>&1 &&
   env CCACHE_DISABLE=1 cmake --build build/windows -j "$(nproc)" --target salvane_fribidi \
      >"$work/build.log" 2>&1) || fail "the build in $copy failed: $(tail -5 "$work/build.log")"
done
cmp -s "${copies[0]}/build/windows/libfribidi-0.dll" "${copies[1]}/build/windows/libfribidi-0.dll" ||
  fail "libfribidi-0.dll differs between two builds in two folders"
echo "windows_repro: libfribidi-0.dll identical from two folders ($((SECONDS - start)) s)"
