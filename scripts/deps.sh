#!/usr/bin/env bash
# Installs the Debian 12 packages Salvane needs to build, test and run; with
# the argument `windows`, those of the Windows build and its tests as well;
# with `fuzz`, those of the fuzzers (clang 19: the first Debian 12 clang whose
# C++ front end takes libstdc++ 12's <expected>; llvm 19 for its symbolizer).
# Only missing packages are installed; the package lists are refreshed
# only when something has to be installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git dpkg-dev xz-utils bzip2
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libssl-dev libutf8proc-dev libhpdf-dev zlib1g-dev
  libglfw3-dev libgl-dev libgl1-mesa-dri libgtk-3-dev
  fonts-dejavu-core fonts-symbola
  xvfb x11-utils imagemagick xdotool python3 valgrind poppler-utils
)
case "${1:-}" in
  windows) PACKAGES+=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 wixl msitools python3-olefile osslsigncode openssl zip unzip) ;;
  fuzz) PACKAGES+=(clang-19 libclang-rt-19-dev libfuzzer-19-dev llvm-19) ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO=(sudo)
  else
    echo "Ces paquets manquent et il faut être root (ou avoir sudo) pour les installer : ${missing[*]}" >&2
    exit 1
  fi
fi

echo "Installation des paquets manquants : ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
