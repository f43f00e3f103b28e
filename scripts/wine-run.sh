#!/bin/sh
# wine-run.sh PREFIX PROGRAM ARGS...: runs a Windows program in the given prefix (CTest's emulator).
set -eu
prefix=$1; shift
[ -f "$prefix/system.reg" ] || "$(dirname "$0")/wine-prefix.sh" "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
exec wine "$@"
