#!/bin/sh
# wine-prefix.sh PREFIX [letter=DIR ...]: makes a 32-bit Wine prefix once (fonts copied in,
# no window-manager waits), then maps each drive letter to its folder.
set -eu
prefix=$1; shift
case "$prefix" in /*) ;; *) prefix="$(pwd)/$prefix" ;; esac
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
mkdir -p "$prefix"
(
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
        wineboot -i >/dev/null 2>&1
        wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
        mkdir -p "$prefix/drive_c/windows/Fonts"
        cp /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/" 2>/dev/null || true
        wineserver -w
    fi
) 9>"$prefix.lock"
for m in "$@"; do
    letter=${m%%=*}; dir=${m#*=}
    mkdir -p "$dir"
    ln -sfn "$dir" "$prefix/dosdevices/$letter:"
done
