#!/bin/sh
# package.sh BUILD DIST: lays out the package from a win32 build as install.exe expects it
# beside itself: install.exe, zelvar.p, zelvar\*.lws, zelvar\objects\* (the nine scenes, the
# thirteen objects and the logo image). Fails, naming what is missing, when any part is absent.
set -eu
[ $# -eq 2 ] || { echo "usage: package.sh BUILD DIST" >&2; exit 2; }
build=$1
dist=$2
case "$dist" in ""|/|.|..) echo "package.sh: refusing to lay out the package in \"$dist\"" >&2; exit 2 ;; esac
scenes="collide.lws fire.lws fountain.lws plogo.lws smoke.lws snow.lws star.lws trail.lws wfall.lws"
objects="5star.lwo cig.lwo cigsmoke.lwo falls.lwo lowgnd.lwo match.lwo mfire.lwo p-100.lwo p-1k.lwo
         plogo.lwo slogo.tif zelvar.lwo steps.lwo wfall.lwo"

missing=""
for f in "$build/bin/install.exe" "$build/bin/zelvar.p"; do
    [ -f "$f" ] || missing="$missing $f"
done
for s in $scenes; do [ -f "$build/samples/zelvar/$s" ] || missing="$missing $build/samples/zelvar/$s"; done
for o in $objects; do
    [ -f "$build/samples/zelvar/objects/$o" ] || missing="$missing $build/samples/zelvar/objects/$o"
done
if [ -n "$missing" ]; then
    echo "package.sh: missing from the build (build the win32 targets install_program, zelvar and samples):" >&2
    for m in $missing; do echo "  $m" >&2; done
    exit 1
fi

# A fresh layout each time, so nothing stale from an older package is shipped.
rm -rf "$dist"
mkdir -p "$dist/zelvar/objects"
cp "$build/bin/install.exe" "$build/bin/zelvar.p" "$dist/"
# The package ships without debugging information; the module keeps its export table.
if command -v i686-w64-mingw32-strip >/dev/null 2>&1; then
    i686-w64-mingw32-strip "$dist/install.exe" "$dist/zelvar.p"
fi
for s in $scenes; do cp "$build/samples/zelvar/$s" "$dist/zelvar/"; done
for o in $objects; do cp "$build/samples/zelvar/objects/$o" "$dist/zelvar/objects/"; done
echo "package.sh: $dist holds install.exe, zelvar.p, 9 scenes and 14 object files"
