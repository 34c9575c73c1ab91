#!/usr/bin/env bash
# The Windows build: cross-compiles salvane.exe, salvane-cli.exe and the core
# tests with MinGW-w64 into build/windows, then packs
#   dist/salvane-<version>-windows-x64.zip  the programs, LISEZMOI.txt, the
#                                           licences and a sample folder;
#   dist/salvane-<version>-x64.msi          an installer for Program Files
#                                           (every user; administrator rights);
#   dist/salvane-<version>-x64-user.msi     an installer for the user alone
#                                           (AppData\Local\Programs; no rights).
# With SALVANE_SIGN_CERT and SALVANE_SIGN_KEY (PEM) the programs, the DLL and
# the installers are signed (scripts/windows_sign.sh). Every date written is
# SOURCE_DATE_EPOCH (by default the commit's time): two builds of a commit are
# identical. SALVANE_HELP_URL, if set, is the installers' help link.
# With --test it runs the Windows tests under Wine as well (what ./test.sh
# does): the core tests, salvane-cli.exe against the Linux build byte for
# byte, the window (also on OpenGL 2.1, on no OpenGL, alone without
# FriBidi's DLL, and reading folders while another program holds a table),
# and the installers installing, running and uninstalling.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-package}
# --repackage DIR: the packages again, from the programs already built, into
# DIR (the reproducibility test).
dist=dist
[ "$mode" != --repackage ] || dist=$2
./scripts/deps.sh windows
./scripts/third_party.sh

jobs=$(nproc)
version=$(sed -n 's/^project(salvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
build=build/windows
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}

# The Linux salvane-cli is the reference the Windows one is compared with.
linux_cli=""
if [ "$mode" = --test ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSALVANE_WERROR=ON >/dev/null
  cmake --build build -j "$jobs" --target salvane-cli
  linux_cli=$PWD/build/salvane-cli
fi

if [ "$mode" != --repackage ]; then
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s -DCMAKE_SHARED_LINKER_FLAGS_RELEASE=-s -DSALVANE_WERROR=ON -DSALVANE_BUILD_BENCH=OFF \
  -DSALVANE_LINUX_CLI="$linux_cli" >/dev/null
cmake --build "$build" -j "$jobs"
fi

# The programs need nothing beyond Windows' own libraries and FriBidi's DLL,
# which is shipped beside them (its licence lets the user replace it).
system_dlls='^(kernel32|user32|gdi32|shell32|ole32|oleaut32|advapi32|comdlg32|opengl32|bcrypt|msvcrt|imm32|shlwapi|uuid|winmm|version|ws2_32|comctl32|dwmapi|uxtheme|ntdll|d3d11|dxgi|d3dcompiler_47|api-ms-win-[a-z0-9-]+)\.dll$'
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

# ---- signing -------------------------------------------------------------------
# The test run signs with a throwaway certificate of its own.
if [ "$mode" = --test ] && [ -z "${SALVANE_SIGN_CERT:-}" ]; then
  bash scripts/test_sign_cert.sh "$build/test-cert"
  export SALVANE_SIGN_CERT=$PWD/$build/test-cert/cert.pem SALVANE_SIGN_KEY=$PWD/$build/test-cert/key.pem
fi
sign() { [ -z "${SALVANE_SIGN_CERT:-}" ] || bash scripts/windows_sign.sh "$@"; }

# ---- packages ------------------------------------------------------------------
stage=$build/stage
rm -rf "$stage" && mkdir -p "$stage/licences"
cp "$build/salvane.exe" "$build/salvane-cli.exe" "$build/libfribidi-0.dll" "$stage/"
sign "$stage/salvane.exe" "$stage/salvane-cli.exe" "$stage/libfribidi-0.dll"
sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' packaging/windows/LISEZMOI.txt >"$stage/LISEZMOI.txt"
src=build/third_party/src
licence() { sed 's/$/\r/' "$2" >"$stage/licences/$1.txt"; }
licence plus-jakarta-sans assets/fonts/OFL.txt
licence dejavu /usr/share/doc/fonts-dejavu-core/copyright
licence symbola /usr/share/doc/fonts-symbola/copyright
licence dear-imgui "$(ls -d $src/imgui-*/)LICENSE.txt"
licence glfw "$(ls -d $src/glfw3-*/)LICENSE.md"
licence utf8proc "$(ls -d $src/utf8proc-*/)LICENSE.md"
fribidi=$(ls -d $src/fribidi-*/)
licence fribidi <(cat "${fribidi}debian/copyright" "${fribidi}COPYING")
licence nlohmann-json /usr/share/doc/nlohmann-json3-dev/copyright
# libharu's upstream tarball carries no licence file: Debian's copyright of it
licence libharu /usr/share/doc/libhpdf-dev/copyright
zlib=$(ls -d $src/zlib-*/)
licence zlib <(cat "${zlib}debian/copyright" "${zlib}LICENSE")
licence mingw-w64 /usr/share/doc/mingw-w64-common/copyright
wine "$build/salvane-cli.exe" sample "$stage/exemple-pcpaie" >/dev/null

mkdir -p "$dist"
zip_name=$dist/salvane-$version-windows-x64.zip
rm -f "$zip_name"
zip_path=$(realpath -m "$zip_name")
# The same bytes at every build: fixed dates (in UTC), modes and order, no
# extra attributes.
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
chmod -R u=rwX,go=rX "$stage"
(cd "$stage" && find . -mindepth 1 | LC_ALL=C sort |
  TZ=UTC zip -q -X -@ "$zip_path")

licence_files=""
key=' KeyPath="yes"'
for f in "$stage"/licences/*.txt; do
  name=$(basename "$f")
  id=$(echo "licence_$name" | tr -c 'A-Za-z0-9_.\n' '_')
  licence_files+="              <File Id=\"$id\" Name=\"$name\" Source=\"stage/licences/$name\"$key />"$'\n'
  key=""
done
# wixl takes paths relative to the folder it runs in: build/windows.
msi_names=()
for kind in machine user; do
  wxs=$build/salvane-$kind.wxs
  msi_name=$dist/salvane-$version-x64$([ $kind = machine ] || echo "-$kind").msi
  python3 scripts/windows_wxs.py packaging/windows/salvane.wxs.in "$wxs" $kind "$version" stage \
    generated/salvane.ico "$licence_files" "${SALVANE_HELP_URL:-}"
  msi_path=$(realpath -m "$msi_name")
  (cd "$build" && wixl --arch x64 -o "$msi_path" "$(basename "$wxs")")
  /usr/bin/python3 scripts/windows_msi_finish.py "$msi_name" "$(sed -n 's/.*Package Id="\([^"]*\)".*/\1/p' "$wxs")"
  sign "$msi_name"
  msi_names+=("$msi_name")
done
echo "Paquets : $zip_name, ${msi_names[*]}"

# ---- tests -------------------------------------------------------------------------
if [ "$mode" = --test ]; then
  (cd "$build" && ctest --output-on-failure --no-tests=error -j "$jobs")
  bash tests/windows_signatures.sh "${SALVANE_SIGN_CA:-$build/test-cert/ca.pem}" "$build/signatures-test" \
    "$zip_name" "${msi_names[@]}"
  bash tests/windows_msi.sh "$build/msi-test" "${msi_names[0]}" "$build/salvane-machine.wxs" \
    "${msi_names[1]}" "$build/salvane-user.wxs"
  bash tests/windows_repro.sh "$build/repro-test" "$dist"
fi
