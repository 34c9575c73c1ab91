#!/usr/bin/env bash
# The two installers under Wine. The one for every user installs into Program
# Files, the one for the user alone into AppData\Local\Programs without asking
# for administrator rights (a package marked as needing none, with no
# ALLUSERS); each with its Start-menu shortcut, publisher « morvel » and
# installation folder recorded. For each: the installed salvane-cli.exe runs,
# the same installer again reinstalls in place, a newer installer replaces the
# older one (never two « Salvane » entries), and uninstalling leaves nothing.
# Usage: windows_msi.sh <work-dir> <machine.msi> <machine.wxs> <user.msi> <user.wxs>
#        (WINEPREFIX set)
set -euo pipefail

work=$1
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
fail() { echo "windows_msi: $*" >&2; exit 1; }
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

drive_c=$WINEPREFIX/drive_c
user_dir=$drive_c/users/$(id -un)
# The uninstall entries of the machine and of the user, as « name=value » lines.
entries() {
  for root in HKLM HKCU; do
    wine reg query "$root\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null || true
  done | tr -d '\r' | sed -e 's/ *$//' | sed -n 's/^ *\([A-Za-z]*\) *REG_[A-Z_]* *\(.*\)$/\1=\2/p'
}
products() { entries | grep -c '^DisplayName=Salvane$' || true; }

# A newer installer of a kind: the same description with the version raised,
# and so new product and package codes.
newer_msi() {
  local wxs=$1 out=$2 version newer
  version=$(sed -n 's/.*Version="\([0-9.]*\)".*/\1/p' "$wxs" | head -1)
  newer="${version%.*}.$((${version##*.} + 1))"
  sed -e "s/Version=\"$version\"/Version=\"$newer\"/" \
      -e 's/Product Id="[^"]*"/Product Id="7D3C1E80-0000-4000-8000-00000000000'"$3"'"/' \
      -e 's/Package Id="[^"]*"/Package Id="7D3C1E80-0000-4000-8000-00000000001'"$3"'"/' \
      "$wxs" >"$(dirname "$wxs")/newer-$3.wxs"
  (cd "$(dirname "$wxs")" && wixl --arch x64 -o "$out" "newer-$3.wxs")
  /usr/bin/python3 scripts/windows_msi_finish.py "$out" "7D3C1E80-0000-4000-8000-00000000001$3"
  echo "$newer"
}

# check_kind <msi> <wxs> <installed folder> <Windows path of it> <shortcuts>... 
check_kind() {
  local msi=$1 wxs=$2 installed=$3 windows_path=$4 kind=$5
  shift 5
  local shortcuts=("$@") newer status
  has_shortcut() { local s; for s in "${shortcuts[@]}"; do [ -f "$s" ] && return 0; done; return 1; }
  newer=$(newer_msi "$wxs" "$work/newer-$kind.msi" "${kind:0:1}" | tail -1)

  wine msiexec /i "$msi" /qn
  wineserver -w
  for f in salvane.exe salvane-cli.exe libfribidi-0.dll LISEZMOI.txt licences/dear-imgui.txt; do
    [ -f "$installed/$f" ] || fail "$kind: $f is not in $installed"
  done
  has_shortcut || fail "$kind: no Start-menu shortcut « Salvane »"
  [ "$(products)" = 1 ] || fail "$kind: $(products) products named Salvane after installing"
  entries | grep -x 'Publisher=morvel' >/dev/null || fail "$kind: the publisher is not « morvel »: $(entries | grep Publisher)"
  entries | grep -iF "InstallLocation=$windows_path" >/dev/null ||
    fail "$kind: the installation folder is not recorded: $(entries | grep InstallLocation)"

  status=0
  wine "$installed/salvane-cli.exe" sample "$work/sample-$kind" >/dev/null || status=$?
  [ "$status" = 0 ] || fail "$kind: the installed salvane-cli.exe ended with status $status"
  wine "$installed/salvane-cli.exe" check "$work/sample-$kind" >"$work/check.json"
  grep -q '"declared"' "$work/check.json" || fail "$kind: the installed salvane-cli.exe printed: $(head -c 300 "$work/check.json")"

  wine msiexec /i "$msi" /qn
  wineserver -w
  [ "$(products)" = 1 ] || fail "$kind: $(products) products named Salvane after reinstalling the same version"
  [ -f "$installed/salvane.exe" ] || fail "$kind: salvane.exe is gone after reinstalling"

  wine msiexec /i "$work/newer-$kind.msi" /qn
  wineserver -w
  [ "$(products)" = 1 ] || fail "$kind: $(products) products named Salvane after the upgrade"
  entries | grep -x "DisplayVersion=$newer" >/dev/null || fail "$kind: the upgrade did not install $newer"
  [ -f "$installed/salvane.exe" ] || fail "$kind: salvane.exe is gone after the upgrade"

  wine msiexec /x "$work/newer-$kind.msi" /qn
  wineserver -w
  [ ! -e "$installed" ] || fail "$kind: $installed still holds: $(ls -R "$installed" | head -5)"
  ! has_shortcut || fail "$kind: the Start-menu shortcut is still there"
  [ "$(products)" = 0 ] || fail "$kind: Salvane is still listed as installed"
}

user_msi=$(realpath "$4")
msiinfo suminfo "$user_msi" | grep -q '^Source: .*(a)$' ||
  fail "the user's installer is not marked as needing no administrator rights"
! msiinfo export "$user_msi" Property | grep -q '^ALLUSERS' ||
  fail "the user's installer sets ALLUSERS"

# Windows puts a machine-wide installation's shortcut in the common Start menu;
# Wine's installer puts it in the user's.
check_kind "$(realpath "$2")" "$(realpath "$3")" "$drive_c/Program Files/Salvane" \
  'C:\Program Files\Salvane' machine \
  "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Salvane.lnk" \
  "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Salvane.lnk"
check_kind "$user_msi" "$(realpath "$5")" "$user_dir/AppData/Local/Programs/Salvane" \
  "C:\\users\\$(id -un)\\AppData\\Local\\Programs\\Salvane" user \
  "$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Salvane.lnk"
echo "windows_msi: ok"
