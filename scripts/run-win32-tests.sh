#!/bin/sh
# run-win32-tests.sh BUILD [ctest args...]: runs the win32 build's tests under Wine in one Xvfb,
# with one persistent wineserver and desktop started outside CTest, and stops all of it after.
set -eu
build=$(cd "$1" && pwd); shift
here=$(cd "$(dirname "$0")" && pwd)
depth=${ZELVAR_XVFB_DEPTH:-24}
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
# Drives must be mapped before the server starts: a running server keeps its drive list.
maps=""
for l in d e f g h n y z; do
    [ "$l" = z ] && continue
    maps="$maps $l=$build/drives/$l"
done
# shellcheck disable=SC2086
"$here/wine-prefix.sh" "$WINEPREFIX" $maps
xpid=""
cleanup() {
    wineserver -k 2>/dev/null || true
    if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; fi
}
trap cleanup EXIT INT TERM
# Our own display always, so the depth is the one asked for and no desktop is disturbed.
if [ -z "${ZELVAR_USE_DISPLAY:-}" ]; then
    rm -f "$build/.xdisplay"
    Xvfb -displayfd 3 -screen 0 "1024x768x$depth" -nolisten tcp 3>"$build/.xdisplay" >/dev/null 2>&1 &
    xpid=$!
    i=0
    while [ ! -s "$build/.xdisplay" ]; do
        i=$((i + 1)); [ $i -gt 300 ] && { echo "Xvfb did not start" >&2; exit 1; }
        sleep 0.1
    done
    DISPLAY=":$(cat "$build/.xdisplay")"; export DISPLAY
fi
wineserver -p
rm -f "$build/.keeper-ready"
# Without the keeper every test waits on the desktop process that the one before it left.
[ -f "$build/bin/wine_keeper.exe" ] || cmake --build "$build" --target wine_keeper >/dev/null
if [ -f "$build/bin/wine_keeper.exe" ]; then
    (cd "$build" && exec wine bin/wine_keeper.exe .keeper-ready </dev/null >/dev/null 2>&1) &
    i=0
    while [ ! -s "$build/.keeper-ready" ]; do
        i=$((i + 1)); [ $i -gt 300 ] && { echo "wine keeper did not start" >&2; exit 1; }
        sleep 0.1
    done
fi
status=0
ctest --test-dir "$build" --output-on-failure "$@" || status=$?
exit $status
