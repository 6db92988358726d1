#!/bin/sh
# Runs a Windows program under Wine in a private prefix of the build tree:
#   wine-run.sh PREFIX PROGRAM [ARGS...]
# With no program it only makes sure the prefix exists.
# The prefix is a 64-bit Windows: 64-bit programs run natively, 32-bit ones
# under WoW64, each with its own registry view and its own system folder.
# It is made on first use. No crash dialog, no Mono/Gecko prompts.
set -e
prefix=$1
shift
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  wineboot -i >/dev/null 2>&1
  wineserver -w
fi
[ $# -eq 0 ] && exit 0
exec wine "$@"
