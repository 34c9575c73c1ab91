#!/usr/bin/env bash
# Draws the program's icon: the initial of the header's logo in Plus Jakarta
# Sans Bold, white on the accent blue. Into a Windows .ico at 16 to 256 px, or,
# for a name ending in .cpp, into a C++ source holding its RGBA pixels at 16 to
# 128 px, which the Linux window gives the window system.
# Usage: make_icon.sh FONT OUT.ico|OUT.cpp
set -euo pipefail
font=$1
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
draw() {  # size png
  local s=$1 r=$(($1 * 22 / 100))
  convert -size "${s}x${s}" xc:none -fill '#1D4ED8' \
    -draw "roundrectangle 0,0,$((s - 1)),$((s - 1)),$r,$r" \
    -font "$font" -fill white -pointsize $((s * 72 / 100)) -gravity center \
    -annotate "+0-$((s * 2 / 100))" S "PNG32:$2"
}
case "$out" in
  *.cpp)
    sizes=(16 32 48 64 128)
    {
      echo "// Made by scripts/make_icon.sh: the window's icon, RGBA rows from the top."
      echo "#include \"system/window_icon.hpp\""
      echo "namespace salvane {"
      echo "namespace {"
      for s in "${sizes[@]}"; do
        draw "$s" "$work/icon-$s.png"
        convert "$work/icon-$s.png" -depth 8 "rgba:$work/icon-$s.rgba"
        echo "const unsigned char kIcon$s[] = {"
        od -An -v -tu1 -w24 "$work/icon-$s.rgba" | sed -e 's/^ *//' -e 's/  */,/g' -e 's/$/,/'
        echo "};"
      done
      echo "}  // namespace"
      echo "extern const IconImage kWindowIcons[] = {"
      for s in "${sizes[@]}"; do echo "    {$s, kIcon$s},"; done
      echo "};"
      echo "extern const int kWindowIconCount = ${#sizes[@]};"
      echo "}  // namespace salvane"
    } >"$out.tmp"
    ;;
  *)
    pngs=()
    for s in 16 20 24 32 40 48 64 128 256; do
      draw "$s" "$work/icon-$s.png"
      pngs+=("$work/icon-$s.png")
    done
    convert "${pngs[@]}" "$out.tmp.ico"
    mv "$out.tmp.ico" "$out.tmp"
    ;;
esac
mv "$out.tmp" "$out"
