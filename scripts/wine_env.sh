# Sourced: the environment of every Wine call for one prefix. Set ZQ_WINE_HOME to a folder of the
# caller's own first; the prefix, HOME and TMPDIR (where wineserver keeps its socket) live there.
# The host runs the 64-bit loader; the emulated machine names its own with ZQ_WINE and
# ZQ_WINESERVER (the 32-bit loader for a prefix of 32-bit Windows, made with WINEARCH=win32).
export WINEPREFIX="$ZQ_WINE_HOME/prefix"
export HOME="$ZQ_WINE_HOME"
export TMPDIR="$ZQ_WINE_HOME/tmp"
# warn+seh shows OutputDebugStringW lines on stderr.
export WINEDEBUG="-all,warn+seh"
# No Mono or Gecko install prompts, no menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
# $WINE starts the loader with the address space laid out as the loader is linked. Debian's loader
# has no preloader to keep free the low addresses Wine maps for itself, and Linux puts a program's
# heap anywhere in the gigabyte above the loader (0x7d000000): one start in several thousand it
# covers Wine's shared user data (0x7ffe0000), that process ends before it runs ("failed to map the
# shared user data: c0000018") and CreateProcess in its parent fails with ERROR_INTERNAL_ERROR.
# A process keeps the layout setting of the one that started it, so every process of the session
# has the fixed layout.
mkdir -p "$ZQ_WINE_HOME"
export WINE="$ZQ_WINE_HOME/wine"
zq_wine_next=$(mktemp "$WINE.XXXXXX")
printf '#!/bin/sh\nexec setarch --addr-no-randomize "%s" "$@"\n' \
  "${ZQ_WINE:-/usr/lib/wine/wine64}" >"$zq_wine_next"
chmod +x "$zq_wine_next"
mv -f "$zq_wine_next" "$WINE"
unset zq_wine_next
export WINESERVER=${ZQ_WINESERVER:-/usr/lib/wine/wineserver}
# The longest a scenario's program under test may run, in seconds.
export ZQ_WINE_RUN_TIMEOUT=${ZQ_WINE_RUN_TIMEOUT:-120}
mkdir -p "$TMPDIR"
