# Sourced by the figures that bench/run runs under Wine: one figure's own folder, prefix and
# wineserver, the unrelated processes, and timing in alternating samples.
#
# bench/run exports BENCH_WORK (its scratch folder), BENCH_TEMPLATE (a prefix made by
# scripts/make_wine_prefix.sh), BENCH_PROGRAMS (the win64 build's bin folder) and BENCH_SAMPLES
# (how many alternating samples a comparison takes). A figure prints its results on stdout as
# "key value" lines and its progress on stderr.
set -euo pipefail
bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
samples=${BENCH_SAMPLES:-30}

say() { echo "  $*" >&2; }

# figure_session NAME: cd into a folder of the figure's own that holds the programs and a copy of
# the prefix; one wineserver stays up across all the figure's runs (-p), so that the runs measure
# the programs and not the server's start. It is ended, with everything it runs, when the figure
# ends.
figure_session() {
  figure_dir="$BENCH_WORK/$1"
  rm -rf "$figure_dir"
  mkdir -p "$figure_dir/wine"
  cp -a "$BENCH_TEMPLATE/prefix" "$figure_dir/wine/prefix"
  ZQ_WINE_HOME="$figure_dir/wine"
  source "$bench_root/scripts/wine_env.sh"
  export WINEDEBUG=-all
  cp "$BENCH_PROGRAMS"/ZelquorUpdater.exe "$BENCH_PROGRAMS"/standin.exe \
    "$BENCH_PROGRAMS"/bench/*.exe "$figure_dir/"
  cd "$figure_dir"
  idle_pids=()
  trap end_session EXIT
  "$WINESERVER" -p
}

end_session() {
  [ -n "${product_pid:-}" ] && kill "$product_pid" 2>/dev/null || true
  end_idle_processes
  "$WINESERVER" -k 2>/dev/null || true
  timeout 60 "$WINESERVER" -w 2>/dev/null || true
}

# start_product NAME: starts the product stand-in NAME afresh (its markers removed) and returns
# once it is ready; its process id in product_pid, which end_session ends if it still runs.
product_pid=
start_product() {
  rm -f "$1".ran "$1".ready "$1".done "$1".closes
  "$WINE" "$1" >/dev/null 2>&1 &
  product_pid=$!
  local deadline=$((SECONDS + 60))
  until [ -e "$1.ready" ]; do
    if [ $SECONDS -gt $deadline ]; then
      echo "bench: the product stand-in $1 did not start" >&2
      exit 1
    fi
    sleep 0.05
  done
}

# The Windows path of a Linux path (drive Z: is the Linux root), for a command line.
win_path() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }

# stand_in NAME LINES...: a copy of the stand-in program that does what the lines say (see
# tests/e2e/standins/standin.cpp), e.g. stand_in installer.exe "exit 5".
stand_in() {
  local name=$1
  shift
  cp standin.exe "$name"
  printf '%s\n' "$@" >"$name.standin"
}

# expect_exit CODE COMMAND...: runs the command once (which also warms Wine up for it) and stops
# the figure unless it ends with CODE in time: a hung or failing program must not be timed.
expect_exit() {
  local expected=$1 code=0
  shift
  timeout 120 "$@" >/dev/null 2>&1 || code=$?
  if [ "$code" != "$expected" ]; then
    echo "bench: '$*' ended with $code, not $expected" >&2
    exit 1
  fi
}

# Idle processes: unrelated programs that load a few libraries and sleep. idle_processes N
# starts or ends some so that N run, and returns when all of them have loaded their libraries; it
# stops the figure when one of them ended instead (its error is in idle.log).
idle_processes() {
  local want=$1
  while [ ${#idle_pids[@]} -gt "$want" ]; do
    local last=${idle_pids[-1]}
    kill "$last" 2>/dev/null || true
    wait "$last" 2>/dev/null || true
    unset 'idle_pids[-1]'
  done
  rm -f idle-*.ready
  local count=${#idle_pids[@]}
  while [ ${#idle_pids[@]} -lt "$want" ]; do
    "$WINE" idle_process.exe >/dev/null 2>>idle.log &
    idle_pids+=($!)
  done
  # Those already running do not mark again: wait for the new ones only.
  local deadline=$((SECONDS + 600))
  while [ "$(find . -maxdepth 1 -name 'idle-*.ready' | wc -l)" -lt $((want - count)) ]; do
    if [ "$(alive_idle_processes)" -lt "$want" ]; then
      idle_processes_failed "an idle process ended before it was ready"
    elif [ $SECONDS -gt $deadline ]; then
      idle_processes_failed "the idle processes did not start"
    fi
    sleep 0.5
  done
}

# check_idle_processes: stops the figure unless every idle process still runs, so that no figure
# is measured with fewer than it says.
check_idle_processes() {
  [ "$(alive_idle_processes)" -eq ${#idle_pids[@]} ] ||
    idle_processes_failed "an idle process ended during the samples"
}

alive_idle_processes() {
  local pid alive=0
  for pid in "${idle_pids[@]}"; do
    kill -0 "$pid" 2>/dev/null && alive=$((alive + 1))
  done
  echo "$alive"
}

idle_processes_failed() {
  echo "bench: $1: $(find . -maxdepth 1 -name 'idle-*.ready' | wc -l) new ones ready," \
    "$(alive_idle_processes) of ${#idle_pids[@]} alive; their errors:" >&2
  sort idle.log | uniq -c | sort -rn | head -n 20 >&2
  exit 1
}

end_idle_processes() { idle_processes 0 2>/dev/null || true; }

# time_once [--cpu] SAMPLE COMMAND...: runs each command once, one right after the other
# (hyperfine, without a shell), and prints each one's wall time in seconds, or with --cpu its CPU
# time (user + system), in the order given. Every other sample runs them in reverse order. Samples
# this close together see the same load of the machine, so their ratio holds where lone times
# would not.
time_once() {
  local columns='$4'
  if [ "$1" = --cpu ]; then
    columns='$5 + $6'
    shift
  fi
  local sample=$1
  shift
  local count=$# arguments=() i
  for ((i = 1; i <= count; i++)); do
    local at=$i
    [ $((sample % 2)) -eq 0 ] && at=$((count + 1 - i))
    arguments+=(--command-name "c$at" "${!at}")
  done
  local csv
  csv=$(mktemp "$figure_dir/hyperfine-XXXXXX.csv")
  hyperfine -N --style none --runs 1 --ignore-failure --export-csv "$csv" "${arguments[@]}" \
    >/dev/null 2>&1
  # Columns: command,mean,stddev,median,user,system,min,max
  for ((i = 1; i <= count; i++)); do
    awk -F, -v name="c$i" "\$1 == name { print $columns }" "$csv"
  done
  rm -f "$csv"
}

# median: the median of the numbers on stdin, one a line.
median() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1;
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# spread: the first and third quartile of the numbers on stdin, "q1-q3", two decimals.
spread() {
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) exit 1;
    printf "%.2f-%.2f\n", v[int((NR + 3) / 4)], v[int((3 * NR + 3) / 4)] }'
}

# fastest: the smallest of the numbers on stdin. On a busy machine the noise only ever adds time,
# so the ratio of two programs' fastest runs is a second estimate, beside the median.
fastest() { sort -g | head -n 1; }

# ratio A B: A / B, three decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f\n", a / b }'; }
