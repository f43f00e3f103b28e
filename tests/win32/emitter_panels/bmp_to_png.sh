#!/bin/sh
# bmp_to_png.sh DIR: turns the panel screenshots in DIR into PNGs beside them, each also at three
# times its size (<name>_x3.png): at their own size the small dark list and combo boxes are
# easily misread as black on white. Judge colours by the pixels, not by eye.
set -eu
dir=$1
found=0
for f in "$dir"/*.bmp; do
    [ -e "$f" ] || continue
    convert "$f" "${f%.bmp}.png"
    convert "$f" -scale 300% "${f%.bmp}_x3.png"
    found=1
done
[ $found = 1 ] || { echo "no screenshots in $dir" >&2; exit 1; }
