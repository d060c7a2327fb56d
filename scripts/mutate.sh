#!/usr/bin/env bash
# Mutation run: plants one fault at a time in the programs' own code (updater/, setup_launcher/,
# common/, framework/; never the tests), rebuilds the host tests and runs the fast suite (the unit
# tests, then the simulated scenarios; each stops at its first failure). A mutant that no test
# catches survives and is reported with its place. Not part of CI: a whole run takes about an hour.
#
#   scripts/mutate.sh                 all the programs' sources
#   scripts/mutate.sh FILE...         only these (paths from the repository's root)
#   scripts/mutate.sh --list [FILE...]  only list the mutants
#   scripts/mutate.sh --only ID...    only the mutants with these ids (such as last run's survivors)
#
# The kinds of fault are described in scripts/mutants.py. Mutants listed in
# tests/mutation/equivalent.txt (by the id the run prints) are changes no test can or should
# catch; they are not run, only counted. Results go to build/mutation/: results.tsv (one line a
# mutant) and survivors.txt. The sources are restored after every mutant and whatever ends the
# run; the host build is brought back to them at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

list_only=0
only=()
if [ "${1:-}" = "--list" ]; then
  list_only=1
  shift
elif [ "${1:-}" = "--only" ]; then
  shift
  only=("$@")
  set --
fi
if [ $# -gt 0 ]; then
  files=("$@")
else
  # The host build compiles these; the Windows layer's real side and the entry points are built
  # for Windows only, and the Windows types are definitions, not logic.
  mapfile -t files < <(ls updater/*.cpp updater/*.h setup_launcher/*.cpp setup_launcher/*.h \
    common/*.cpp common/*.h framework/*.cpp framework/*.h |
    grep -vE '^common/(real_windows_api\.|win_types\.h|windows_api\.h)|_main\.cpp$|/entry_point\.cpp$')
fi

out=build/mutation
mkdir -p "$out"
python3 scripts/mutants.py "${files[@]}" > "$out/mutants.tsv"
if [ ${#only[@]} -gt 0 ]; then
  grep -F -f <(printf '%s\t\n' "${only[@]}") "$out/mutants.tsv" > "$out/chosen.tsv" || true
  mv "$out/chosen.tsv" "$out/mutants.tsv"
fi
if [ "$list_only" = 1 ]; then
  cat "$out/mutants.tsv"
  exit 0
fi

equivalent=tests/mutation/equivalent.txt
declare -A listed=()
if [ -f "$equivalent" ]; then
  while read -r id _; do
    [[ -z "$id" || "$id" == \#* ]] && continue
    listed[$id]=1
  done < "$equivalent"
fi

# Every mutated file is copied here first and copied back after its mutant, and whatever ends the
# run.
backup=$(mktemp -d)
restore() {
  local saved
  for saved in "$backup"/*; do
    [ -e "$saved" ] || continue
    # A fresh time stamp, so that the build compiles the restored file again.
    cp "$saved" "$root/$(basename "$saved" | tr '%' '/')"
    rm -f "$saved"
  done
}
finish() {
  restore
  rm -rf "$backup"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

jobs=${ZELQUOR_MUTATION_JOBS:-2}
build() {
  timeout 1800 cmake --build build/host --target "${@:-unit_tests}" -j "$jobs" \
    >> "$out/build.log" 2>&1 < /dev/null
}
# The quicker unit tests first, then the simulated scenarios, then the fault sweep (thorough but
# slow); each binary stops at its first failure, and the scenarios are only linked when the unit
# tests pass. Returns 0 when everything passes, 1 when a test fails, 2 when a build fails.
fast_suite() {
  local tests="$root/build/host/bin" log="$root/$out/test.log"
  : > "$log"
  (cd build/host/tests &&
    timeout 90 "$tests/unit_tests" --gtest_fail_fast --gtest_brief=1 \
      --gtest_filter='-FaultSweep*:*/FaultSweep.*' >> "$log" 2>&1) || return 1
  build scenario_simulated_tests || return 2
  (cd build/host/tests &&
    timeout 120 "$tests/scenario_simulated_tests" --gtest_fail_fast --gtest_brief=1 >> "$log" 2>&1 &&
    timeout 180 "$tests/unit_tests" --gtest_fail_fast --gtest_brief=1 \
      --gtest_filter='FaultSweep*:*/FaultSweep.*' >> "$log" 2>&1) || return 1
}

[ -d build/host ] || cmake --preset host > /dev/null
echo "building the unmutated sources" >&2
: > "$out/build.log"
build unit_tests scenario_simulated_tests ||
  { echo "the host build fails without any mutant: see $out/build.log" >&2; exit 1; }
fast_suite || { echo "the fast suite fails without any mutant: see $out/test.log" >&2; exit 1; }

total=$(wc -l < "$out/mutants.tsv")
: > "$out/results.tsv"
: > "$out/survivors.txt"
started=$(date +%s)
n=0
while IFS=$'\t' read -r id file line kind mutated; do
  n=$((n + 1))
  original=$(sed -n "${line}p" "$file")
  if [ -n "${listed[$id]:-}" ]; then
    printf '%s\t%s\t%s\t%s\tequivalent\t0\n' "$id" "$file" "$line" "$kind" >> "$out/results.tsv"
    continue
  fi
  t0=$(date +%s)
  cp -p "$file" "$backup/$(echo "$file" | tr '/' '%')"
  MUTATED="$mutated" python3 -c '
import os, sys
path, number = sys.argv[1], int(sys.argv[2])
with open(path, encoding="utf-8") as f:
    lines = f.readlines()
lines[number - 1] = os.environ["MUTATED"] + "\n"
with open(path, "w", encoding="utf-8") as f:
    f.writelines(lines)
' "$file" "$line"
  : > "$out/build.log"
  suite=0
  if ! build; then
    outcome=unbuilt
  else
    fast_suite || suite=$?
    case $suite in
      0) outcome=survived ;;
      2) outcome=unbuilt ;;
      *) outcome=caught ;;
    esac
  fi
  restore
  seconds=$(($(date +%s) - t0))
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$id" "$file" "$line" "$kind" "$outcome" "$seconds" \
    >> "$out/results.tsv"
  printf '[%d/%d] %s %s:%s %s (%ss)\n' "$n" "$total" "$outcome" "$file" "$line" "$kind" \
    "$seconds" >&2
  if [ "$outcome" = survived ]; then
    {
      printf '%s %s:%s %s\n' "$id" "$file" "$line" "$kind"
      printf '    - %s\n    + %s\n' "$(echo "$original" | sed 's/^ *//')" \
        "$(echo "$mutated" | sed 's/^ *//')"
    } | tee -a "$out/survivors.txt" >&2
  fi
done < "$out/mutants.tsv"

restore
echo "bringing the host build back to the sources" >&2
build unit_tests scenario_simulated_tests || true

elapsed=$(($(date +%s) - started))
{
  echo "mutants: $total, in ${elapsed}s ($((elapsed / 60)) min)"
  awk -F'\t' '{ count[$5]++ } END { for (o in count) printf "  %s: %d\n", o, count[o] }' \
    "$out/results.tsv" | sort
  echo "survivors by kind:"
  awk -F'\t' '$5 == "survived" { count[$4]++ } END { for (k in count) printf "  %s: %d\n", k, count[k] }' \
    "$out/results.tsv" | sort
} | tee "$out/summary.txt"
