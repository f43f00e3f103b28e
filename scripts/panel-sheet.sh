#!/bin/sh
# panel-sheet.sh BUILD OUT.png: one picture of every panel of the package in its usual state,
# made from the screenshots the Wine robots leave in BUILD/screens (run them first; `make
# screenshots` does both). Fails naming each picture that is missing.
set -eu
screens=$1/screens
out=$2
missing=""
set --  # from here on, montage's arguments
# The pictures in the order a user meets them: screenshot name, then the caption under it.
while IFS='|' read -r name caption; do
    [ -n "$name" ] || continue
    if [ -f "$screens/$name.png" ]; then
        set -- "$@" -label "$caption" "$screens/$name.png"
    else
        missing="$missing $name"
    fi
done <<'LIST'
install_dialog|install.exe
xdlg|emitter panel (ZELVAR)
options|options panel
effects|effects panel
scene|scene panel
objectlist|object list
progress_running|progress window
cdlg|collision panel (ZELVAR_Collide)
colordlg|age shader colours (ZELVAR_AgeShader)
motiondlg|particle follower (ZELVAR_Motion)
displacement_panel_with_file|playback displacement options
shader_panel|playback shader options
item_motion_panel|playback item motion options
reading_progress|reading a motion file
LIST
if [ -n "$missing" ]; then
    echo "panel-sheet.sh: no screenshot in $screens for:$missing" >&2
    exit 1
fi
mkdir -p "$(dirname "$out")"
montage -depth 8 -font DejaVu-Sans -pointsize 13 -fill '#e8e8e8' -background '#2e2e2e' -tile 4x -geometry '362x306>+14+10' \
    -title 'Zelvar and QuandraPlay: every panel as it first opens' "$@" "$out"
echo "panel-sheet.sh: wrote $out"
