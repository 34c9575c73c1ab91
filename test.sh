#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: every test
# that needs no display a second time under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threads' tests under ThreadSanitizer and
# valgrind's memcheck, the window's tests under Xvfb, and the Windows build
# under Wine.
# SALVANE_SKIP_WINDOWS=1 leaves the Windows part out, for a quick local run.
set -euo pipefail
cd "$(dirname "$0")"

windows=1
[ "${SALVANE_SKIP_WINDOWS:-0}" = 1 ] && windows=0

if [ "$windows" = 1 ]; then ./scripts/deps.sh windows; else ./scripts/deps.sh; fi
./scripts/third_party.sh

jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSALVANE_WERROR=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure --no-tests=error -j "$jobs")

# Everything again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# window's screens driven headless included; only the tests that need a
# display are left out, and those of the crash report's signal handlers, as
# the sanitizer's own handlers take a fault first there.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSALVANE_SANITIZE=ON -DSALVANE_WERROR=ON -DSALVANE_BUILD_UI=ON \
  -DSALVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure --no-tests=error -j "$jobs" \
  -E '^(window_|CrashReport\.)')

# The code shared between threads under ThreadSanitizer: the channel, the scan
# thread and the window's drain (folders read back to back, failing at once,
# a folder of clients' folders read one after the other, a scan abandoned as
# the window closes, two hundred scans in a row; not the memory a scan leaves
# resident, which is the C library allocator's).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DSALVANE_SANITIZE_THREAD=ON -DSALVANE_WERROR=ON \
  -DSALVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target channel_test ui_test scan_stress_test
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --output-on-failure --no-tests=error -j "$jobs" -R '^(ChannelTest|ScanThread|Drain|FolderStep|BatchWindow|ScanStress)\.')

if [ "$windows" = 1 ]; then
  ./scripts/windows.sh --test
fi

# A little fuzzing on every run: each target for 30 s (./scripts/fuzz.sh 3600 for an hour).
./scripts/fuzz.sh "${SALVANE_FUZZ_SECONDS:-30}"
