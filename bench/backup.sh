#!/usr/bin/env bash
# The backup's speed: the updater copying a realistic data folder (3000 small files in 30 folders and
# 4 large ones, 200 MB in all) into its backup folder under Wine, against Wine's own
# "xcopy /E /I /Y" of the same folder and against "cp -a" on the host, in alternating rounds of the
# same run:
#   bench/backup.sh [ROUNDS]
# Each round copies into an empty folder; the files are in the page cache for all three after a
# first round that is not counted. The updater's time is a whole run (its start, the look for the
# product, the backup; the installer named does not exist), as xcopy's is a whole run of xcopy.
# Prints each round's times and ratios (the updater's time over the other's), then the medians of
# those ratios as two lines for the benchmark table: "ratio_to_xcopy N" and "ratio_to_cp N".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-5}
cd "$root"
scripts/install_deps.sh
scripts/build.sh win64 >/dev/null

work=$(mktemp -d /tmp/zelquor-bench-backup-XXXXXX)
cleanup() {
  (ZQ_WINE_HOME="$work/wine" && source scripts/wine_env.sh && "$WINESERVER" -k 2>/dev/null) || true
  rm -rf "$work"
}
trap cleanup EXIT
scripts/make_wine_prefix.sh "$work/wine" >/dev/null
ZQ_WINE_HOME="$work/wine"
source scripts/wine_env.sh
export WINEDEBUG=-all
# A server that stays, so that no timed run pays for starting it.
"$WINESERVER" -p

win_path() { printf 'Z:%s' "$(tr / '\\' <<<"$1")"; }
user=$(ls "$WINEPREFIX/drive_c/users" | grep -vx Public | head -n 1)
temp="$WINEPREFIX/drive_c/users/$user/Temp"

echo "== Making the data folder"
data="$work/data"
for i in $(seq -w 0 29); do
  mkdir -p "$data/folder $i"
  head -c $((50 * 2048)) /dev/urandom | split -b 2048 -a 2 -d - "$data/folder $i/small "
  head -c $((50 * 14336)) /dev/urandom | split -b 14336 -a 2 -d - "$data/folder $i/medium "
done
mkdir -p "$data/large"
for i in 1 2 3 4; do head -c $((44 * 1024 * 1024)) /dev/urandom >"$data/large/model $i.bin"; done
echo "   $(find "$data" -type f | wc -l) files, $(du -sm "$data" | cut -f1) MB"

mkdir -p "$work/bin"
cp build/win64/bin/ZelquorUpdater.exe "$work/bin/"
updater=$(win_path "$work/bin/ZelquorUpdater.exe")
missing=$(win_path "$work/bin/missing.exe")
windata=$(win_path "$data")
xcopy_to="C:\\users\\$user\\Temp\\xcopy"

# Milliseconds that the command takes.
time_ms() {
  local start end
  start=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s%N)
  echo $(((end - start) / 1000000))
}
backup() {
  rm -rf "$temp/ZelquorBackup"
  time_ms "$WINE" "$updater" /install "$missing" /backupdir "$windata"
}
wine_xcopy() {
  rm -rf "$temp/xcopy"
  time_ms "$WINE" xcopy /E /I /Y "$windata" "$xcopy_to"
}
host_cp() {
  rm -rf "$work/cp"
  time_ms cp -a "$data" "$work/cp"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "== A first round, not counted"
backup >/dev/null
if ! diff -r "$data" "$temp/ZelquorBackup" >/dev/null; then
  echo "the backup is not a complete copy of the data folder" >&2
  exit 1
fi
wine_xcopy >/dev/null
host_cp >/dev/null
if ! diff -r "$data" "$temp/xcopy" >/dev/null; then
  echo "xcopy did not copy the whole data folder" >&2
  exit 1
fi

echo "== $rounds rounds (milliseconds)"
to_xcopy=()
to_cp=()
for round in $(seq "$rounds"); do
  b=$(backup)
  x=$(wine_xcopy)
  c=$(host_cp)
  to_xcopy+=("$(ratio "$b" "$x")")
  to_cp+=("$(ratio "$b" "$c")")
  printf '   round %d: backup %6d  xcopy %6d  cp -a %6d  backup/xcopy %s  backup/cp %s\n' \
    "$round" "$b" "$x" "$c" "${to_xcopy[-1]}" "${to_cp[-1]}"
done
echo "ratio_to_xcopy $(printf '%s\n' "${to_xcopy[@]}" | median)"
echo "ratio_to_cp $(printf '%s\n' "${to_cp[@]}" | median)"
