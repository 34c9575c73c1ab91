#!/usr/bin/env bash
# The Windows salvane-cli.exe (under Wine) against the Linux salvane-cli: the
# same exit status and byte-identical `scan`, `check` and `pack` output on the
# sample folder, on a copy of it whose name holds accents and Arabic letters,
# on copies whose tables and memo are named in other letter cases, and on
# damaged folders made from it, and `batch` over all of them at once (its
# report and every pack it writes). On stderr only the separator of the
# paths quoted and the system's own reason after them may differ. The printed
# summaries (`summary`) of both folders read the same through pdftotext, but
# for the time each was made, and have the same faces through pdffonts.
# Usage: windows_cli_diff.sh <work-dir> <linux-cli> <wine> <windows-cli>
set -euo pipefail

work=$1
linux_cli=$(realpath "$2")
wine=$3
windows_cli=$(realpath "$4")
rm -rf "$work"
mkdir -p "$work"
cd "$work"

"$linux_cli" sample sample >/dev/null
cp -r sample "Société Générale — مؤسسة"
python3 - sample damaged <<'PY'
# Damaged copies of the sample folder, the same on every run: tables cut
# short or emptied, bytes of headers and records overwritten, a table
# replaced by a folder, tables or the memo missing.
import os, random, shutil, sys
src, out = sys.argv[1], sys.argv[2]
tables = sorted(os.listdir(src))
rng = random.Random(2025)
os.makedirs(out)
def copy(name):
    dst = os.path.join(out, name)
    shutil.copytree(src, dst)
    return dst
n = 0
for table in tables:
    data = open(os.path.join(src, table), "rb").read()
    for cut in (0, 10, 31, 32, 33, 40, len(data) // 2, len(data) - 1):
        d = copy("%02d-cut-%s-%d" % (n, table, cut)); n += 1
        open(os.path.join(d, table), "wb").write(data[:cut])
    for k in range(4):
        d = copy("%02d-bytes-%s-%d" % (n, table, k)); n += 1
        b = bytearray(data)
        for _ in range(1 + k * 3):
            at = rng.randrange(0, min(len(b), 400 if k < 2 else len(b)))
            b[at] = rng.randrange(256)
        open(os.path.join(d, table), "wb").write(bytes(b))
    d = copy("%02d-missing-%s" % (n, table)); n += 1
    os.remove(os.path.join(d, table))
    d = copy("%02d-folder-%s" % (n, table)); n += 1
    os.remove(os.path.join(d, table))
    os.mkdir(os.path.join(d, table))
PY
python3 - sample mixed-case <<'PY'
# Tables and their memo named in different letter cases, as folders copied
# from Windows hold them: each system must find the memo and read it alike.
import os, shutil, sys
src, out = sys.argv[1], sys.argv[2]
os.makedirs(out)
namings = {
    "lower-tables-upper-memo": (str.lower, "PAIES.DBT"),
    "upper-tables-mixed-memo": (str.upper, "paies.Dbt"),
    "mixed-tables-lower-memo": (lambda n: n[:1] + n[1:].lower(), "paies.dbt"),
    "lower-tables-mixed-memo": (str.lower, "Paies.DBT"),
}
for name, (table_case, memo) in namings.items():
    d = os.path.join(out, name)
    os.makedirs(d)
    for f in os.listdir(src):
        target = memo if f.upper() == "PAIES.DBT" else table_case(f)
        shutil.copy(os.path.join(src, f), os.path.join(d, target))
PY

# Both texts of stderr with the quoted path's separators and the system's
# reason after "Cannot open PATH: " or "Cannot read …: " set aside.
normalize() {
  sed -e 's|\\|/|g' -e 's|^\(Cannot [a-z ]*[^:]*\): .*$|\1: <reason>|' "$1"
}

# One Wine server for all the runs, so that each start takes a fraction of a
# second; it ends with the script (the tests sharing this Wine take turns).
wineserver -p >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k 2>/dev/null || true' EXIT

compared=0
differences=0
check() {
  local folder=$1
  shift
  for command in "$@"; do
    # shellcheck disable=SC2086
    set +e
    "$linux_cli" $command "$folder" >linux.out 2>linux.err
    local linux_status=$?
    # shellcheck disable=SC2086
    "$wine" "$windows_cli" $command "$folder" >windows.out 2>windows.err
    local windows_status=$?
    set -e
    compared=$((compared + 1))
    if [ "$linux_status" != "$windows_status" ] || ! cmp -s linux.out windows.out ||
       ! cmp -s <(normalize linux.err) <(normalize windows.err); then
      differences=$((differences + 1))
      echo "DIFFERENT: $command « $folder » (status $linux_status / $windows_status)"
      diff <(normalize linux.err) <(normalize windows.err) | head -5 || true
      cmp linux.out windows.out | head -2 || true
    fi
  done
}

# A summary's text with the time it was made set aside, and its faces without
# their object numbers.
summary_text() {
  pdftotext -layout "$1" - | sed 's|établi le [0-9/]* à [0-9:]*|établi le (date)|'
}
summary_fonts() {
  pdffonts "$1" | awk 'NR > 2 { $NF = ""; $(NF - 1) = ""; print }'
}
check_summary() {
  local folder=$1 options=$2
  rm -f linux.pdf windows.pdf
  set +e
  # shellcheck disable=SC2086
  "$linux_cli" summary $options --out linux.pdf "$folder" >linux.out 2>linux.err
  local linux_status=$?
  # shellcheck disable=SC2086
  "$wine" "$windows_cli" summary $options --out windows.pdf "$folder" >windows.out 2>windows.err
  local windows_status=$?
  set -e
  compared=$((compared + 1))
  if [ "$linux_status" != 0 ] || [ "$windows_status" != 0 ] ||
     ! cmp -s linux.err windows.err || ! cmp -s <(summary_text linux.pdf) <(summary_text windows.pdf) ||
     ! cmp -s <(summary_fonts linux.pdf) <(summary_fonts windows.pdf); then
    differences=$((differences + 1))
    echo "DIFFERENT: summary $options « $folder » (status $linux_status / $windows_status)"
    diff <(summary_text linux.pdf) <(summary_text windows.pdf) | head -5 || true
    diff <(summary_fonts linux.pdf) <(summary_fonts windows.pdf) | head -5 || true
  fi
}

# pack refuses a folder with errors (as the window does): the refusal is
# compared, and the pack written all the same with --allow-errors.
all=("scan" "check" "pack" "pack --allow-errors" "check --year 2023"
     "pack --year 2024 --include-no-cnas --allow-errors")
check sample "${all[@]}"
check "Société Générale — مؤسسة" "${all[@]}"
for folder in damaged/*; do check "$folder" scan check pack "pack --allow-errors"; done
for folder in mixed-case/*; do check "$folder" scan "pack --allow-errors"; done
for folder in sample "Société Générale — مؤسسة"; do
  check_summary "$folder" "--allow-errors"
  check_summary "$folder" "--year 2024 --include-no-cnas --allow-errors"
done
# batch over the whole working folder (the folders above, one and two levels
# down): the same report, exit status and stderr, and the same packs byte for
# byte (most folders share the sample's employer: the first writes, the later
# ones are reported as taking its names).
rm -rf batch-linux batch-windows
mkdir batch-linux batch-windows
set +e
"$linux_cli" batch --allow-errors --out-dir batch-linux . >linux.out 2>linux.err
linux_status=$?
"$wine" "$windows_cli" batch --allow-errors --out-dir batch-windows . >windows.out 2>windows.err
windows_status=$?
set -e
compared=$((compared + 1))
if [ "$linux_status" != "$windows_status" ] || ! cmp -s linux.out windows.out ||
   ! cmp -s linux.err windows.err || ! diff -r batch-linux batch-windows >/dev/null; then
  differences=$((differences + 1))
  echo "DIFFERENT: batch (status $linux_status / $windows_status)"
  diff linux.err windows.err | head -5 || true
  cmp linux.out windows.out | head -2 || true
  diff -rq batch-linux batch-windows | head -5 || true
fi

echo "windows_cli_diff: $compared runs compared, $differences different"
[ "$differences" -eq 0 ]
