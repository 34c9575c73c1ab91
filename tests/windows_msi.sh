#!/usr/bin/env bash
# The two installers under Wine. The one for every user installs into Program
# Files, the one for the user alone into AppData\Local\Programs without asking
# for administrator rights (a package marked as needing none, with no
# ALLUSERS); each with its Start-menu shortcut, publisher « morvel » and
# installation folder recorded, the installed size and no empty link in its
# uninstall entry. For each: the installed salvane-cli.exe runs, the same
# installer again reinstalls in place, a newer installer replaces the older
# one (never two « Salvane » entries), and uninstalling leaves nothing.
# One Salvane per machine: with either kind installed, the other's installer
# says why it refuses (its French message, shown in a box on a display of the
# test's own) and installs nothing.
# Wine runs every program as a user who may administer the machine (its
# msiexec sets AdminUser and Privileged to 1 for everyone), so no run here can
# show that the user's installer goes through without an elevation prompt.
# What makes Windows skip the prompt is checked instead: the summary's Word
# Count has bit 3 (MSIINSTALLPERUSER, no elevation needed) on the user's
# installer and not on the machine's, the user's sets no ALLUSERS, installs
# in the user's context (no ALLUSERS in msiexec's log, against 1 for the
# machine's) and under AppData\Local\Programs. Both are French packages: the
# summary's template language and the product's language are 1036.
# Each run starts from a Wine folder of its own, made afresh in <work-dir>:
# nothing left by an earlier run counts, and nothing of this one stays in the
# folder the other Windows tests use.
# Usage: windows_msi.sh <work-dir> <machine.msi> <machine.wxs> <user.msi> <user.wxs>
#        (run from the top of the source tree)
set -euo pipefail

rm -rf "$1"
mkdir -p "$1"
fail() { echo "windows_msi: $*" >&2; exit 1; }
# A display of its own, where a refusing installer shows its message: the
# window tests' session, which takes a folder and a program (none here), ends
# the display and this run's Wine server on exit, and moves into its folder.
top=$PWD
. tests/x_session.sh "$1/display" true
start_xvfb
cd "$top"
work=$(realpath "$1")
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot --init >/dev/null 2>&1
wineserver -w

drive_c=$WINEPREFIX/drive_c
user_dir=$drive_c/users/$(id -un)
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall'
# What `reg query` prints, as « name=value » lines.
values() { tr -d '\r' | sed -e 's/ *$//' | sed -n 's/^ *\([A-Za-z]*\) *REG_[A-Z_]* *\(.*\)$/\1=\2/p'; }
# The uninstall entries of the machine and of the user.
entries() {
  for root in HKLM HKCU; do
    wine reg query "$root\\$uninstall_key" /s 2>/dev/null || true
  done | values
}
products() { entries | grep -c '^DisplayName=Salvane$' || true; }
# entry <root> <msi>: the uninstall entry, in HKLM or HKCU, of the product
# that <msi> installs; nothing if there is none.
entry() {
  local code
  code=$(msiinfo export "$2" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p')
  { wine reg query "$1\\$uninstall_key\\$code" 2>/dev/null || true; } | values
}

# A newer installer of a kind: the same description with the version raised,
# and so new product and package codes (the digit tells the kinds apart).
newer_msi() {
  local wxs=$1 out=$2 digit=$3 version newer
  version=$(sed -n 's/.*Version="\([0-9.]*\)".*/\1/p' "$wxs" | head -1)
  newer="${version%.*}.$((${version##*.} + 1))"
  sed -e "s/Version=\"$version\"/Version=\"$newer\"/" \
      -e 's/Product Id="[^"]*"/Product Id="7D3C1E80-0000-4000-8000-00000000000'"$digit"'"/' \
      -e 's/Package Id="[^"]*"/Package Id="7D3C1E80-0000-4000-8000-00000000001'"$digit"'"/' \
      "$wxs" >"$out.wxs"
  # wixl takes the files' paths relative to the folder it runs in: the one of
  # the description it copies.
  (cd "$(dirname "$wxs")" && wixl --arch x64 -o "$out" "$out.wxs") >&2
  /usr/bin/python3 scripts/windows_msi_finish.py "$out" "7D3C1E80-0000-4000-8000-00000000001$digit" >&2
  echo "$newer"
}

# run_msiexec <kind> <step> <arguments>...: runs Wine's msiexec quietly with a
# full log (its path left in last_log) and fails on any status but 0. The
# shell sees the low byte of the installer's code: 67 = 1603 (fatal error),
# 91 = 1627 (function failed), 102 = 1638 (another version installed),
# 103 = 1639 (bad command line), 194 = 3010 (restart needed).
run_msiexec() {
  local what="$1 $2" status=0
  shift 2
  last_log=$work/msiexec-$(( ++msiexec_runs ))-${what// /-}.log
  wine msiexec "$@" /qn /l*v "Z:$last_log" || status=$?
  wineserver -w
  echo "windows_msi: msiexec, $what: status $status" >&2
  [ "$status" = 0 ] ||
    fail "$what: msiexec ended with status $status; its log: $last_log
$(tr -d '\r\0' <"$last_log" 2>/dev/null | grep -E 'Return value 3|[Ee]rror' | head -5)"
}
msiexec_runs=0 last_log=""

# check_kind <msi> <wxs> <installed folder> <Windows path of it> <kind>
#            <digit of the newer installer's codes> <ALLUSERS while installing>
#            <shortcuts>...
check_kind() {
  local msi=$1 wxs=$2 installed=$3 windows_path=$4 kind=$5 digit=$6 allusers=$7
  shift 7
  local shortcuts=("$@") newer status root=HKCU
  [ "$allusers" != 1 ] || root=HKLM
  has_shortcut() { local s; for s in "${shortcuts[@]}"; do [ -f "$s" ] && return 0; done; return 1; }
  newer=$(newer_msi "$wxs" "$work/newer-$kind.msi" "$digit")

  run_msiexec "$kind" install /i "$msi"
  [ "$(tr -d '\r\0' <"$last_log" | sed -n 's/^Property(S): ALLUSERS = //p' | tail -1)" = "$allusers" ] ||
    fail "$kind: installed with ALLUSERS « $(tr -d '\r\0' <"$last_log" | grep 'ALLUSERS =') », not « $allusers »"
  for f in salvane.exe salvane-cli.exe libfribidi-0.dll LISEZMOI.txt licences/dear-imgui.txt; do
    [ -f "$installed/$f" ] || fail "$kind: $f is not in $installed"
  done
  has_shortcut || fail "$kind: no Start-menu shortcut « Salvane »"
  [ "$(products)" = 1 ] || fail "$kind: $(products) products named Salvane after installing"
  entries | grep -x 'Publisher=morvel' >/dev/null || fail "$kind: the publisher is not « morvel »: $(entries | grep Publisher)"
  entries | grep -iF "InstallLocation=$windows_path" >/dev/null ||
    fail "$kind: the installation folder is not recorded: $(entries | grep InstallLocation)"
  check_entry "$msi" "$root" "$installed" "$kind"

  status=0
  wine "$installed/salvane-cli.exe" sample "$work/sample-$kind" >/dev/null || status=$?
  [ "$status" = 0 ] || fail "$kind: the installed salvane-cli.exe ended with status $status"
  wine "$installed/salvane-cli.exe" check "$work/sample-$kind" >"$work/check.json"
  grep -q '"declared"' "$work/check.json" || fail "$kind: the installed salvane-cli.exe printed: $(head -c 300 "$work/check.json")"

  run_msiexec "$kind" reinstall /i "$msi"
  [ "$(products)" = 1 ] || fail "$kind: $(products) products named Salvane after reinstalling the same version"
  [ -f "$installed/salvane.exe" ] || fail "$kind: salvane.exe is gone after reinstalling"
  check_entry "$msi" "$root" "$installed" "$kind reinstalled"

  run_msiexec "$kind" upgrade /i "$work/newer-$kind.msi"
  [ "$(products)" = 1 ] || fail "$kind: $(products) products named Salvane after the upgrade"
  entries | grep -x "DisplayVersion=$newer" >/dev/null || fail "$kind: the upgrade did not install $newer"
  [ -f "$installed/salvane.exe" ] || fail "$kind: salvane.exe is gone after the upgrade"
  check_entry "$work/newer-$kind.msi" "$root" "$installed" "$kind upgraded"

  run_msiexec "$kind" uninstall /x "$work/newer-$kind.msi"
  [ ! -e "$installed" ] || fail "$kind: $installed still holds: $(ls -R "$installed" | head -5)"
  ! has_shortcut || fail "$kind: the Start-menu shortcut is still there"
  [ "$(products)" = 0 ] || fail "$kind: Salvane is still listed as installed"
  [ -z "$(entry HKLM "$work/newer-$kind.msi")$(entry HKCU "$work/newer-$kind.msi")" ] ||
    fail "$kind: the uninstall entry is still there"
}

# check_entry <msi> <root> <installed folder> <what>: the product's uninstall
# entry in its installation's context gives the installed size (EstimatedSize,
# in KiB, within 1 % of the files') and no empty link. Windows keeps the entry
# of a per-user product in HKCU; Wine's msiexec writes every entry in HKLM,
# so for the user's installer only the values the package writes itself land
# where Windows has them, in HKCU (its links are then left unchecked).
check_entry() {
  local msi=$1 root=$2 installed=$3 what=$4 values size kib links
  values=$(entry "$root" "$msi")
  size=$(sed -n 's/^EstimatedSize=//p' <<<"$values")
  kib=$(find "$installed" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%d", (s + 1023) / 1024 }')
  [ -n "$size" ] && (( size > 0 && size - kib <= kib / 100 && kib - size <= kib / 100 )) ||
    fail "$what: EstimatedSize « $size » in $root, where the files installed take $kib KiB"
  links=$(grep -E '^(HelpLink|URLInfoAbout|URLUpdateInfo)=$' <<<"$values" | tr '\n' ' ' || true)
  [ -z "$links" ] || fail "$what: empty links in the uninstall entry in $root: $links"
}

# refused <msi> <kind> <message>: the installer, run with its basic interface,
# stops at its launch condition with <message> (French, as the user reads it)
# and status 1603. Wine's msiexec shows the message in a box titled « Install
# Failed » (Windows titles it with the product's name), whose text Wine's
# msgbox channel prints with every character past ASCII as \XXXX; the box is
# closed as a window manager would.
refused() {
  local msi=$1 kind=$2 message=$3 box="" shown
  last_log=$work/msiexec-$(( ++msiexec_runs ))-$kind-refused.log
  WINEDEBUG=+msgbox wine msiexec /i "$msi" /qb /l*v "Z:$last_log" 2>"$work/msgbox-$kind.txt" &
  app_pid=$!
  for _ in $(seq 600); do
    box=$(xdotool search --onlyvisible --name '^Install Failed$' 2>/dev/null | head -1 || true)
    [ -n "$box" ] && break
    running "$app_pid" || break
    sleep 0.1
  done
  if [ -z "$box" ]; then
    running "$app_pid" && fail "$kind: $(basename "$msi") showed nothing within 60 s"
    status=0
    wait "$app_pid" || status=$?
    app_pid=""
    wineserver -w
    fail "$kind: $(basename "$msi") was not refused (status $status)"
  fi
  close_and_wait "$box" "message box"
  wineserver -w
  echo "windows_msi: msiexec, $kind refused: status $status" >&2
  [ "$status" = 67 ] || fail "$kind: the refusing installer ended with status $status, not 67 (1603); its log: $last_log"
  shown=$(sed -n 's/.*MSGBOX_OnInit L"\(.*\)"$/\1/p' "$work/msgbox-$kind.txt" | python3 -c '
import re, sys
print(re.sub(r"\\([0-9a-f]{4})", lambda m: chr(int(m[1], 16)), sys.stdin.read().strip()))')
  [ "$shown" = "$message" ] || fail "$kind: the refusal says « $shown », not « $message »"
}

# The summary's Word Count (msiinfo calls it « Source »).
word_count() {
  local n
  n=$(msiinfo suminfo "$1" | sed -n 's/^Source: \([0-9]*\) .*/\1/p')
  echo "${n:-0}"
}
no_elevation=8
machine_msi=$(realpath "$2") user_msi=$(realpath "$4")
(( $(word_count "$user_msi") & no_elevation )) ||
  fail "the user's installer is not marked as needing no administrator rights (Word Count $(word_count "$user_msi"))"
(( ! ($(word_count "$machine_msi") & no_elevation) )) ||
  fail "the machine's installer is marked as needing no administrator rights (Word Count $(word_count "$machine_msi"))"
! msiinfo export "$user_msi" Property | grep -q '^ALLUSERS' ||
  fail "the user's installer sets ALLUSERS"
# Both in French (1036): the summary's template, which Windows reads before
# opening the package, and the product's language.
for msi in "$machine_msi" "$user_msi"; do
  template=$(msiinfo suminfo "$msi" | sed -n 's/^Template: //p')
  [ "$template" = 'x64;1036' ] || fail "$(basename "$msi"): the summary's template is « $template », not « x64;1036 »"
  msiinfo export "$msi" Property | tr -d '\r' | grep -qx $'ProductLanguage\t1036' ||
    fail "$(basename "$msi"): the product's language is not 1036"
done

# Windows puts a machine-wide installation's shortcut in the common Start menu;
# Wine's installer puts it in the user's.
check_kind "$machine_msi" "$(realpath "$3")" "$drive_c/Program Files/Salvane" \
  'C:\Program Files\Salvane' machine 1 1 \
  "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Salvane.lnk" \
  "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Salvane.lnk"
check_kind "$user_msi" "$(realpath "$5")" "$user_dir/AppData/Local/Programs/Salvane" \
  "C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Salvane" user 2 "" \
  "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Salvane.lnk"

# One Salvane per machine: with either kind installed, the other's installer
# refuses and installs nothing; the one installed stays and uninstalls.
while IFS='|' read -r -u 3 kind msi other other_msi other_folder message; do
  run_msiexec "$kind" install /i "$msi"
  refused "$other_msi" "$other" "$message"
  [ "$(products)" = 1 ] || fail "$other beside $kind: $(products) products named Salvane"
  [ ! -e "$other_folder" ] || fail "$other beside $kind: $other_folder was made"
  run_msiexec "$kind" uninstall /x "$msi"
  [ "$(products)" = 0 ] || fail "$kind: Salvane is still listed as installed"
done 3<<EOF
machine|$machine_msi|user|$user_msi|$user_dir/AppData/Local/Programs/Salvane|Salvane est déjà installé pour tous les utilisateurs de ce poste. Désinstallez-le avant d'installer cette version pour vous seul.
user|$user_msi|machine|$machine_msi|$drive_c/Program Files/Salvane|Salvane est déjà installé pour vous seul sur ce poste. Désinstallez-le avant d'installer cette version pour tous les utilisateurs.
EOF
echo "windows_msi: ok"
