# Sourced: the environment of every Wine call for one prefix. Set ZQ_WINE_HOME to a folder of the
# caller's own first; the prefix, HOME and TMPDIR (where wineserver keeps its socket) live there.
export WINEPREFIX="$ZQ_WINE_HOME/prefix"
export HOME="$ZQ_WINE_HOME"
export TMPDIR="$ZQ_WINE_HOME/tmp"
# warn+seh shows OutputDebugStringW lines on stderr.
export WINEDEBUG="-all,warn+seh"
# No Mono or Gecko install prompts, no menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe="
export WINE=/usr/lib/wine/wine64
export WINESERVER=/usr/lib/wine/wineserver
mkdir -p "$TMPDIR"
