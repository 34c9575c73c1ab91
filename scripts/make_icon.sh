#!/usr/bin/env bash
# Draws the program's icon into a Windows .ico: the initial of the header's
# logo in Plus Jakarta Sans Bold, white on the accent blue, at 16 to 256 px.
# Usage: make_icon.sh FONT OUT.ico
set -euo pipefail
font=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pngs=()
for s in 16 20 24 32 40 48 64 128 256; do
  r=$((s * 22 / 100))
  convert -size "${s}x${s}" xc:none -fill '#1D4ED8' \
    -draw "roundrectangle 0,0,$((s - 1)),$((s - 1)),$r,$r" \
    -font "$font" -fill white -pointsize $((s * 72 / 100)) -gravity center \
    -annotate "+0-$((s * 2 / 100))" S "PNG32:$work/icon-$s.png"
  pngs+=("$work/icon-$s.png")
done
convert "${pngs[@]}" "$out.tmp.ico"
mv "$out.tmp.ico" "$out"
