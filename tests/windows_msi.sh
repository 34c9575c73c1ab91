#!/usr/bin/env bash
# The installer under Wine: it installs the programs into Program Files with a
# Start-menu shortcut, the installed salvane-cli.exe runs, a newer installer
# replaces the older one instead of installing beside it, and uninstalling
# leaves nothing behind.
# Usage: windows_msi.sh <work-dir> <salvane-x.y.z-x64.msi> <its .wxs>   (WINEPREFIX set)
set -euo pipefail

work=$1
msi=$(realpath "$2")
wxs=$(realpath "$3")
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
fail() { echo "windows_msi: $*" >&2; exit 1; }

drive_c=$WINEPREFIX/drive_c
installed="$drive_c/Program Files/Salvane"
# Windows puts a machine-wide installation's shortcut in the common Start menu;
# Wine's installer puts it in the user's.
shortcuts=("$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Salvane.lnk"
           "$drive_c/users/$(id -un)/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Salvane.lnk")
has_shortcut() { [ -f "${shortcuts[0]}" ] || [ -f "${shortcuts[1]}" ]; }
products() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null |
    tr -d '\r' | grep -c 'DisplayName.*REG_SZ.*Salvane$' || true
}

# A newer installer: the same one with its version raised.
version=$(sed -n 's/.*Version="\([0-9.]*\)".*/\1/p' "$wxs" | head -1)
newer_version="${version%.*}.$((${version##*.} + 1))"
sed "s/Version=\"$version\"/Version=\"$newer_version\"/" "$wxs" >"$(dirname "$wxs")/newer.wxs"
(cd "$(dirname "$wxs")" && wixl --arch x64 -o "$work/newer.msi" newer.wxs)

wine msiexec /i "$msi" /qn
wineserver -w
[ -f "$installed/salvane.exe" ] || fail "salvane.exe is not in Program Files"
[ -f "$installed/salvane-cli.exe" ] || fail "salvane-cli.exe is not in Program Files"
[ -f "$installed/libfribidi-0.dll" ] || fail "libfribidi-0.dll is not beside salvane.exe"
[ -f "$installed/LISEZMOI.txt" ] || fail "LISEZMOI.txt is not in Program Files"
[ -f "$installed/licences/dear-imgui.txt" ] || fail "the licences are not in Program Files"
has_shortcut || fail "no Start-menu shortcut « Salvane »"
[ "$(products)" = 1 ] || fail "$(products) products named Salvane after installing"

status=0
wine "$installed/salvane-cli.exe" sample "$work/sample" >/dev/null || status=$?
[ "$status" = 0 ] || fail "the installed salvane-cli.exe ended with status $status"
wine "$installed/salvane-cli.exe" check "$work/sample" >"$work/check.json"
grep -q '"declared"' "$work/check.json" || fail "the installed salvane-cli.exe printed: $(head -c 300 "$work/check.json")"

wine msiexec /i "$work/newer.msi" /qn
wineserver -w
[ "$(products)" = 1 ] || fail "$(products) products named Salvane after the upgrade"
[ -f "$installed/salvane.exe" ] || fail "salvane.exe is gone after the upgrade"

wine msiexec /x "$work/newer.msi" /qn
wineserver -w
[ ! -e "$installed" ] || fail "Program Files still holds: $(ls -R "$installed" | head -5)"
! has_shortcut || fail "the Start-menu shortcut is still there"
[ "$(products)" = 0 ] || fail "Salvane is still listed as installed"
echo "windows_msi: ok"
