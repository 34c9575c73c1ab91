#!/usr/bin/env bash
# salvane-cli's commands on a large company, whole processes: `check`, `scan`,
# `pack` and `summary` run in turn on one generated folder, each RUNS times,
# their wall time and peak resident memory read from /usr/bin/time -v, and
# each command's median beside check's (the scan of the folder is what all
# four share; check adds only its findings).
# Usage: bench/cli_large.sh [CLI] [EMPLOYEES] [RUNS]
#   CLI        the program to measure (default build/salvane-cli)
#   EMPLOYEES  the generated company's size (default 99000)
#   RUNS       runs of each command (default 3)
# The folder (2.2 GB at 99 000 employees) and the outputs go into a temporary
# folder under $TMPDIR, removed at the end.
set -euo pipefail

cli=$(realpath "${1:-build/salvane-cli}")
employees=${2:-99000}
runs=${3:-3}
work=$(mktemp -d "${TMPDIR:-/tmp}/salvane-cli-large-XXXXXX")
trap 'rm -rf "$work"' EXIT

"$cli" sample "$work/folder" --employees "$employees" >/dev/null
# The folder read once, so that every command finds it in the page cache.
"$cli" check "$work/folder" >/dev/null

declare -A commands=(
  [check]="check $work/folder"
  [scan]="scan $work/folder"
  [pack]="pack --allow-errors --out $work/pack.salvbox $work/folder"
  [summary]="summary --allow-errors --out $work/summary.pdf $work/folder"
)
order=(check scan pack summary)

# One run: "seconds kilobytes".
measure() {
  # shellcheck disable=SC2086
  /usr/bin/time -v "$cli" $1 >"$work/out" 2>"$work/time" || true
  local wall rss
  wall=$(sed -n 's/^\s*Elapsed (wall clock) time.*: //p' "$work/time")
  rss=$(sed -n 's/^\s*Maximum resident set size (kbytes): //p' "$work/time")
  # m:ss.cc to seconds
  awk -v w="$wall" -v r="$rss" 'BEGIN { n = split(w, p, ":"); s = 0;
    for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f %d\n", s, r }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A time_of rss_of
for c in "${order[@]}"; do : >"$work/$c.runs"; done
# The commands take turns, so that a change in the machine's load falls on all.
for ((i = 0; i < runs; i++)); do
  for c in "${order[@]}"; do measure "${commands[$c]}" >>"$work/$c.runs"; done
done
for c in "${order[@]}"; do
  time_of[$c]=$(cut -d' ' -f1 "$work/$c.runs" | median)
  rss_of[$c]=$(cut -d' ' -f2 "$work/$c.runs" | median)
done

printf '%s employees, %s runs each (medians)\n' "$employees" "$runs"
printf '%-8s %9s %9s %12s %10s\n' command time peak "time/check" "peak/check"
for c in "${order[@]}"; do
  awk -v c="$c" -v t="${time_of[$c]}" -v r="${rss_of[$c]}" \
      -v tc="${time_of[check]}" -v rc="${rss_of[check]}" \
      'BEGIN { printf "%-8s %8.2fs %6.0f MB %11.2fx %9.2fx\n", c, t, r / 1024, t / tc, r / rc }'
done
