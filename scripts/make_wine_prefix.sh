#!/usr/bin/env bash
# Makes a Wine prefix that the end-to-end scenarios copy, one copy each:
#   scripts/make_wine_prefix.sh FOLDER
# FOLDER/prefix is the prefix. Crashing programs end without a dialog, and windows need no screen.
set -euo pipefail
ZQ_WINE_HOME=$(realpath -m "$1")
rm -rf "$ZQ_WINE_HOME"
mkdir -p "$ZQ_WINE_HOME"
source "$(dirname "$0")/wine_env.sh"
timeout 600 "$WINE" wineboot -i >/dev/null 2>&1
timeout 60 "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
timeout 60 "$WINE" reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
# Wine's services may stay a long while in an emulated machine; the registry is saved when the
# server ends, however that comes.
timeout 120 "$WINESERVER" -w || "$WINESERVER" -k
test -d "$WINEPREFIX/drive_c/windows"
echo "Wine prefix ready: $WINEPREFIX"
