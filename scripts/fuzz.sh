#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build/fuzz, then runs each one for SECONDS
# seconds, one after the other. Fails on a crash, a leak, an input that runs
# past 10 s, memory past the limit or any sanitizer report, and says where the
# input that did it was saved.
#
#   ./scripts/fuzz.sh SECONDS [TARGET...]     targets: dbf scan rules window (default: all)
#   FUZZ_FLAGS="-fork=2" ./scripts/fuzz.sh 3600     more libFuzzer flags
#
# Each target starts from build/fuzz/corpus/TARGET (its working corpus, where
# libFuzzer adds what it finds, kept from run to run) and reads the committed
# seeds of fuzz/corpus/TARGET after it, never writing there.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

usage() {
  echo "usage: $0 SECONDS [dbf|scan|rules|window ...]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
seconds=$1
shift
[[ "$seconds" =~ ^[0-9]+$ ]] && [ "$seconds" -gt 0 ] || usage
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(dbf scan rules window)
for t in "${targets[@]}"; do
  [ -d "fuzz/corpus/$t" ] || { echo "unknown target: $t" >&2; usage; }
done

# ---- what the build needs -----------------------------------------------------
clang_version=19
./scripts/deps.sh fuzz
# The window target builds ImGui and FriBidi from Debian's source packages.
./scripts/third_party.sh

# ---- build ----------------------------------------------------------------------
build="$root/build/fuzz"
start=$(date +%s)
cmake -S fuzz -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER="clang-$clang_version" -DCMAKE_CXX_COMPILER="clang++-$clang_version" >/dev/null
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"
echo "Built in $(($(date +%s) - start)) s."

# ---- run ------------------------------------------------------------------------
artifacts="$build/artifacts"
logs="$build/logs"
mkdir -p "$artifacts" "$logs"
export ASAN_SYMBOLIZER_PATH="/usr/lib/llvm-$clang_version/bin/llvm-symbolizer"
# The targets write their files under TMPDIR; an input that crashes one leaves
# them there, and this folder goes with each run.
scratch="$build/tmp"

failed=()
for t in "${targets[@]}"; do
  work="$build/corpus/$t"
  log="$logs/$t.log"
  mkdir -p "$work" "$artifacts/$t"
  rm -rf "$scratch" && mkdir -p "$scratch"
  echo "== fuzz_$t for $seconds s (log: ${log#"$root"/})"
  status=0
  dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  # From the logs folder: -jobs writes its fuzz-N.log files where it runs.
  # shellcheck disable=SC2086  # FUZZ_FLAGS holds several flags
  (cd "$logs" && TMPDIR="$scratch" "$build/fuzz_$t" "$work" "$root/fuzz/corpus/$t" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    "${dict[@]}" -artifact_prefix="$artifacts/$t/" ${FUZZ_FLAGS:-}) \
    >"$log" 2>&1 || status=$?
  rm -rf "$scratch"
  grep -E '^stat::|^Done ' "$log" || true
  if [ "$status" -ne 0 ] ||
     grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|libFuzzer)|runtime error:|fuzz check failed|IM_ASSERT failed' "$log"; then
    failed+=("$t")
    echo "!! fuzz_$t failed (exit status $status); the end of its log:" >&2
    tail -n 40 "$log" >&2
    echo "!! reproducer(s), to run again with: build/fuzz/fuzz_$t FILE" >&2
    grep -oE 'Test unit written to .*' "$log" | sed 's/^Test unit written to /   /' >&2 || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing found faults in: ${failed[*]} (artifacts under ${artifacts#"$root"/}/)" >&2
  exit 1
fi
echo "Fuzzing found nothing in ${targets[*]} ($seconds s each)."
