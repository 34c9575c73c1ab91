#!/usr/bin/env bash
# Installs what is missing, builds Salvane into build/, writes a sample PCPAIE
# folder into build/exemple-pcpaie the first time (to try the program with),
# and opens the program.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/deps.sh
./scripts/third_party.sh

# Same options as ./test.sh, so that both share one build.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSALVANE_WERROR=ON >/dev/null
cmake --build build -j "$(nproc)" --target salvane salvane-cli

sample=build/exemple-pcpaie
if [ ! -d "$sample" ]; then
  if build/salvane-cli sample "$sample.tmp" >/dev/null 2>&1; then
    mv "$sample.tmp" "$sample"
  else
    rm -rf "$sample.tmp"
  fi
fi
if [ -d "$sample" ]; then
  echo "Dossier d'exemple pour essayer : $(realpath "$sample")"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Aucun affichage graphique (DISPLAY) : la fenêtre ne peut pas s'ouvrir ici." >&2
  exit 1
fi
exec build/salvane
