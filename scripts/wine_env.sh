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
export WINE=${ZQ_WINE:-/usr/lib/wine/wine64}
export WINESERVER=${ZQ_WINESERVER:-/usr/lib/wine/wineserver}
# The longest a scenario's program under test may run, in seconds.
export ZQ_WINE_RUN_TIMEOUT=${ZQ_WINE_RUN_TIMEOUT:-120}
mkdir -p "$TMPDIR"
