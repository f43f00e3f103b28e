#!/bin/sh
# peer-check.sh BUILD [PICTURE]: the programs people use read what stage writes. Runs the bounce
# and age-fountain samples through stage into out/peer-check/ (PC2, MDD, PLY frames, OBJ objects,
# and the CSV files of the same run), then checks, headless, that Blender's Mesh Cache modifier
# plays both caches to the written positions, that its PLY and OBJ importers read the frames and
# objects with their colours, and that osgconv reads the PLY and OBJ files. With PICTURE, Blender
# also renders the bounce sample as it plays it there.
set -eu
build=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/out/peer-check"
stage="$build/bin/stage"
samples="$build/samples"
config="$build/bin/LW.CFG"
"$top/scripts/install-deps" --peer

rm -rf "$out"; mkdir -p "$out"
echo "peer-check: running the samples through stage into $out"
"$stage" run "$samples/bounce.lws" --config "$config" --cache-object 3 --pc2 "$out/bounce.pc2" \
    --mdd "$out/bounce.mdd" --positions "$out/positions.csv" --shading "$out/shading.csv"
"$stage" run "$samples/bounce.lws" --config "$config" --ply "$out/ply"
"$stage" run "$samples/agefountain.lws" --config "$config" --frames 0-60 --ply "$out/age-ply" \
    --cache-object 1 --shading "$out/age-shading.csv"
for o in ground steps particles; do
    "$stage" convert "$samples/bounce_$o.lwo" "$out/$o.obj"
done

status=0
blender -b --factory-startup --python-exit-code 1 -P "$top/scripts/peer_check_blender.py" -- "$out" ${2:+"$2"} \
    >"$out/blender.log" 2>&1 || status=1
grep '^peer-check:' "$out/blender.log" || true
[ $status -eq 0 ] || { echo "peer-check: Blender FAILED, see $out/blender.log" >&2; tail -20 "$out/blender.log" >&2; }
python3 "$top/scripts/peer_check_osg.py" "$out" || status=1
[ $status -eq 0 ] && echo "peer-check: passed" || echo "peer-check: FAILED" >&2
exit $status
