#!/usr/bin/env bash
# Fuzzes each libFuzzer target for a while (default 60 s each) and sums up what it did:
#   scripts/fuzz.sh [seconds] [target ...]
# Targets (all by default): argument_vector, command_line_reader, path_composition.
# Builds the fuzz preset first, unless ZELQUOR_FUZZ_BUILD names a build folder to take the targets
# from (CI does). Each target starts from its seeds in tests/fuzz/corpus/<target>/ and keeps what
# it finds in <build>/corpus/<target>/, so later runs go on from there; an input that breaks a
# target is written to <build>/artifacts/ and the script fails. An input that runs longer than
# ZELQUOR_FUZZ_UNIT_TIMEOUT seconds (10 unless set) counts as one that hangs the target.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")

if [ -n "${ZELQUOR_FUZZ_BUILD:-}" ]; then
  build=$ZELQUOR_FUZZ_BUILD
else
  cd "$root"
  scripts/install_deps.sh
  scripts/build.sh fuzz >/dev/null
  build=$root/build/fuzz
fi
if [ ${#targets[@]} -eq 0 ]; then
  for program in "$build"/bin/*_fuzzer; do
    name=$(basename "$program")
    targets+=("${name%_fuzzer}")
  done
fi

status=0
for target in "${targets[@]}"; do
  corpus=$build/corpus/$target
  mkdir -p "$corpus" "$build/artifacts"
  options=(-max_total_time="$seconds" -timeout="${ZELQUOR_FUZZ_UNIT_TIMEOUT:-10}" -print_final_stats=1
           -artifact_prefix="$build/artifacts/$target-")
  [ -f "$root/tests/fuzz/$target.dict" ] && options+=(-dict="$root/tests/fuzz/$target.dict")
  log=$build/artifacts/$target.log
  # A target may keep files on the disk (the backup's copies); they go into a folder of this run's
  # own, since libFuzzer ends the process without cleaning up.
  scratch=$(mktemp -d "$build/scratch-XXXXXX")
  if TMPDIR=$scratch "$build/bin/${target}_fuzzer" "${options[@]}" "$corpus" \
    "$root/tests/fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
    echo "ok $target: $runs executions in $seconds s ($rate/s), corpus $(ls "$corpus" | wc -l) inputs" \
      "($(cat "$corpus"/* | wc -c) bytes), $coverage"
  else
    echo "FAIL $target: see $log"
    grep -E 'broken invariant|ERROR|SUMMARY|Test unit written' "$log" || tail -n 20 "$log"
    status=1
  fi
  rm -rf "$scratch"
done
exit $status
