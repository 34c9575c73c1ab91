#!/usr/bin/env bash
# The Windows build: cross-compiles salvane.exe, salvane-cli.exe and the core
# tests with MinGW-w64 into build/windows, then packs
#   dist/salvane-<version>-windows-x64.zip  the programs, LISEZMOI.txt, the
#                                           licences and a sample folder;
#   dist/salvane-<version>-x64.msi          an installer for Program Files.
# With --test it runs the Windows tests under Wine as well (what ./test.sh
# does): the core tests, salvane-cli.exe against the Linux build byte for
# byte, the window (also on OpenGL 2.1, on no OpenGL, and reading folders
# while another program holds a table), and the installer installing,
# running and uninstalling.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-package}
./scripts/deps.sh windows
./scripts/third_party.sh

jobs=$(nproc)
version=$(sed -n 's/^project(salvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
build=build/windows

# The Linux salvane-cli is the reference the Windows one is compared with.
linux_cli=""
if [ "$mode" = --test ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSALVANE_WERROR=ON >/dev/null
  cmake --build build -j "$jobs" --target salvane-cli
  linux_cli=$PWD/build/salvane-cli
fi

cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s -DCMAKE_SHARED_LINKER_FLAGS_RELEASE=-s -DSALVANE_WERROR=ON -DSALVANE_BUILD_BENCH=OFF \
  -DSALVANE_LINUX_CLI="$linux_cli" >/dev/null
cmake --build "$build" -j "$jobs"

# The programs need nothing beyond Windows' own libraries and FriBidi's DLL,
# which is shipped beside them (its licence lets the user replace it).
system_dlls='^(kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|comdlg32|opengl32|bcrypt|msvcrt|imm32|shlwapi|uuid|winmm|version|ws2_32|comctl32|dwmapi|uxtheme|ntdll|api-ms-win-[a-z0-9-]+)\.dll$'
shipped_dlls='^libfribidi-0\.dll$'
for exe in salvane.exe salvane-cli.exe libfribidi-0.dll; do
  while read -r dll; do
    if ! grep -qiE "$system_dlls" <<<"$dll" && ! grep -qE "$shipped_dlls" <<<"$dll"; then
      echo "$exe needs $dll, which neither Windows nor the package provides" >&2
      exit 1
    fi
  done < <(x86_64-w64-mingw32-objdump -p "$build/$exe" | sed -n 's/^\s*DLL Name: //p')
done

# Wine's own Windows folders: one for the programs without a window, one for
# the window tests.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
for prefix in wine wine-gui; do
  if [ ! -f "$build/$prefix/system.reg" ]; then
    echo "Préparation de Wine dans $build/$prefix"
    WINEPREFIX=$PWD/$build/$prefix wineboot --init >/dev/null 2>&1
    WINEPREFIX=$PWD/$build/$prefix wineserver -w
  fi
done
export WINEPREFIX=$PWD/$build/wine

# ---- packages ------------------------------------------------------------------
stage=$build/stage
rm -rf "$stage" && mkdir -p "$stage/licences"
cp "$build/salvane.exe" "$build/salvane-cli.exe" "$build/libfribidi-0.dll" "$stage/"
sed -e "s/@VERSION@/$version/" -e 's/$/\r/' packaging/windows/LISEZMOI.txt >"$stage/LISEZMOI.txt"
src=build/third_party/src
licence() { sed 's/$/\r/' "$2" >"$stage/licences/$1.txt"; }
licence plus-jakarta-sans assets/fonts/OFL.txt
licence dejavu /usr/share/doc/fonts-dejavu-core/copyright
licence dear-imgui "$(ls -d $src/imgui-*/)LICENSE.txt"
licence glfw "$(ls -d $src/glfw3-*/)LICENSE.md"
licence utf8proc "$(ls -d $src/utf8proc-*/)LICENSE.md"
fribidi=$(ls -d $src/fribidi-*/)
licence fribidi <(cat "${fribidi}debian/copyright" "${fribidi}COPYING")
licence nlohmann-json /usr/share/doc/nlohmann-json3-dev/copyright
licence mingw-w64 /usr/share/doc/mingw-w64-common/copyright
wine "$build/salvane-cli.exe" sample "$stage/exemple-pcpaie" >/dev/null

mkdir -p dist
zip_name=dist/salvane-$version-windows-x64.zip
rm -f "$zip_name"
(cd "$stage" && zip -qr -X "../../../$zip_name" .)

licence_files=""
key=' KeyPath="yes"'
for f in "$stage"/licences/*.txt; do
  name=$(basename "$f")
  id=$(echo "licence_$name" | tr -c 'A-Za-z0-9_.\n' '_')
  licence_files+="              <File Id=\"$id\" Name=\"$name\" Source=\"stage/licences/$name\"$key />"$'\n'
  key=""
done
wxs=$build/salvane.wxs
# wixl takes paths relative to the folder it runs in: build/windows.
python3 - packaging/windows/salvane.wxs.in "$wxs" "$version" stage generated/salvane.ico \
  "$licence_files" <<'PY'
import sys
src, out, version, stage, icon, licences = sys.argv[1:7]
text = open(src, encoding="utf-8").read()
text = (text.replace("@VERSION@", version).replace("@STAGE@", stage)
        .replace("@ICON@", icon).replace("@LICENCE_FILES@\n", licences))
open(out, "w", encoding="utf-8").write(text)
PY
msi_name=dist/salvane-$version-x64.msi
(cd "$build" && wixl --arch x64 -o "../../$msi_name" salvane.wxs)
echo "Paquets : $zip_name, $msi_name"

# ---- tests -------------------------------------------------------------------------
if [ "$mode" = --test ]; then
  (cd "$build" && ctest --output-on-failure --no-tests=error -j "$jobs")
  bash tests/windows_msi.sh "$build/msi-test" "$msi_name" "$wxs"
fi
