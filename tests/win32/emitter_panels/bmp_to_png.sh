#!/bin/sh
# bmp_to_png.sh DIR: turns the panel screenshots in DIR into PNGs beside them.
set -eu
dir=$1
found=0
for f in "$dir"/*.bmp; do
    [ -e "$f" ] || continue
    convert "$f" "${f%.bmp}.png"
    found=1
done
[ $found = 1 ] || { echo "no screenshots in $dir" >&2; exit 1; }
