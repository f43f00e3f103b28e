#!/bin/sh
# demo.sh BUILD: runs the sample scenes through stage, renders their frames and makes one
# picture per scene that shows the motion at a glance (a contact sheet and an animated GIF).
set -eu
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/out/demo"
stage="$build/bin/stage"
samples="$build/samples"
mkdir -p "$out"

echo "Servers the host sees in $build/bin/LW.CFG:"
"$stage" servers --config "$build/bin/LW.CFG"

shown=""
for scene in fountain bounce agefountain; do
    lws="$samples/$scene.lws"
    if [ ! -f "$lws" ]; then
        echo "demo: $lws is not there (not built yet); skipped" >&2
        continue
    fi
    dir="$out/$scene"
    rm -rf "$dir"; mkdir -p "$dir"
    echo "Rendering $scene.lws ..."
    "$stage" run "$lws" --config "$build/bin/LW.CFG" --render "$dir" --size 480x360 \
        --positions "$dir/positions.csv"
    # Every sixth frame on one sheet; every second frame in the animation.
    frames=$(ls "$dir"/*.png | awk 'NR % 6 == 1')
    montage $frames -tile 5x -geometry 240x180+2+2 -background '#202020' "$out/$scene-sheet.png"
    convert -delay 6 -loop 0 $(ls "$dir"/*.png | awk 'NR % 2 == 1') -resize 320x240 "$out/$scene.gif"
    shown="$shown $scene"
done

echo
echo "Frames are in $out/<scene>/; at a glance:"
for s in $shown; do
    echo "  $out/$s-sheet.png   $out/$s.gif"
done
