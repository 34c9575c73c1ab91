#!/usr/bin/env bash
# The Windows build: cross-compiles salvane.exe, salvane-cli.exe and the core
# tests with MinGW-w64 into build/windows, then
#   (no argument)  packs dist/salvane-<version>-windows-x64.zip and
#                  dist/salvane-<version>-x64.msi;
#   --test         runs the tests under Wine as well (what ./test.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-package}
./scripts/deps.sh windows
./scripts/third_party.sh

jobs=$(nproc)
cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s -DSALVANE_WERROR=ON -DSALVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build/windows -j "$jobs"
