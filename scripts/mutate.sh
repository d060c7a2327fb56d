#!/usr/bin/env bash
# Mutation run: plants one fault at a time in the programs' own code (updater/, setup_launcher/,
# common/, framework/; never the tests), rebuilds the host tests and runs the fast suite (the unit
# tests, then the simulated scenarios; each stops at its first failure). A mutant that no test
# catches survives and is reported with its place. Not part of CI: a whole run takes hours.
#
#   scripts/mutate.sh                 all the programs' sources the host build compiles
#   scripts/mutate.sh FILE...         only these (absolute, or relative to the current folder)
#   scripts/mutate.sh --list [FILE...]  only list the mutants
#   scripts/mutate.sh --only ID... [-- FILE...]  only the mutants with these ids (such as the last
#                                     run's survivors), of all the sources or of these files
#
# The faults are planted in a copy of the sources (build/mutation/copy, built there), never in the
# checkout; the run checks at its end, whatever ends it, that the checkout is as it found it, and
# fails if not. One run at a time: a second one is refused while the first holds the lock.
#
# The kinds of fault are described in scripts/mutants.py. Mutants listed in
# tests/mutation/equivalent.txt (by the id the run prints) are not run, only counted under their
# label. Results go to build/mutation/: results.tsv (one line a mutant), survivors.txt, listed.txt
# and summary.txt.
set -euo pipefail
invoked_from=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd -P)
cd "$root"

list_only=0
only=()
if [ "${1:-}" = "--list" ]; then
  list_only=1
  shift
elif [ "${1:-}" = "--only" ]; then
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    only+=("$1")
    shift
  done
  [ $# -gt 0 ] && shift
fi

# A file named on the command line, as a path from the checkout's root.
in_checkout() {
  local path
  path=$(cd "$invoked_from" && realpath -m -- "$1")
  case $path in
    "$root"/*) path=${path#"$root"/} ;;
    *) echo "not in the checkout: $1" >&2; return 1 ;;
  esac
  [ -f "$path" ] || { echo "no such file: $1" >&2; return 1; }
  printf '%s\n' "$path"
}

if [ $# -gt 0 ]; then
  files=()
  for file in "$@"; do files+=("$(in_checkout "$file")"); done
else
  # Everything the host build compiles. Left out: the Windows side of the layer and the entry
  # points, built for Windows only, and the Windows types and the layer's interface, which are
  # declarations, not logic (see docs/tests.md, "Mutation run").
  mapfile -t files < <(ls updater/*.cpp updater/*.h setup_launcher/*.cpp setup_launcher/*.h \
    common/*.cpp common/*.h framework/*.cpp framework/*.h 2> /dev/null |
    grep -vxE 'common/(real_windows_api\.(cpp|h)|win_types\.h|windows_api\.h)|framework/entry_point\.cpp|updater/updater_main\.cpp|setup_launcher/installer_main\.cpp')
fi

if [ "$list_only" = 1 ]; then
  python3 scripts/mutants.py "${files[@]}"
  exit 0
fi

out=build/mutation
copy=$out/copy
mkdir -p "$out"
git check-ignore -q "$out" ||
  { echo "$out is not ignored by git: the run would change the checkout" >&2; exit 1; }
exec 9> "$out/lock"
flock -n 9 || { echo "another mutation run holds $out/lock" >&2; exit 1; }

# The checkout's state: the name and bytes of every file git does not ignore. A commit made while
# the run goes on changes none of them.
fingerprint() {
  git ls-files -z --cached --others --exclude-standard | sort -z |
    { xargs -0 -r sha256sum -- 2>&1 || true; } | sha256sum
}
before=$(fingerprint)

python3 scripts/mutants.py "${files[@]}" > "$out/mutants.tsv"
if [ ${#only[@]} -gt 0 ]; then
  awk -F'\t' 'NR == FNR { chosen[$0] = 1; next } $1 in chosen' \
    <(printf '%s\n' "${only[@]}") "$out/mutants.tsv" > "$out/chosen.tsv"
  mv "$out/chosen.tsv" "$out/mutants.tsv"
fi

# Listed mutants: id, then the label ("changes nothing" or "a fault the simulation cannot reach")
# and its reason, after the place.
equivalent=tests/mutation/equivalent.txt
declare -A label=()
if [ -f "$equivalent" ]; then
  while read -r id _ rest; do
    [[ -z "$id" || "$id" == \#* ]] && continue
    label[$id]=$rest
  done < "$equivalent"
fi

# The copy holds the checkout's files as they are now, committed or not; a file whose bytes are
# already the same is left alone, so that the copy's build only compiles what changed.
sync_copy() {
  local file
  mkdir -p "$copy"
  while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue
    if ! cmp -s -- "$file" "$copy/$file"; then
      mkdir -p "$copy/$(dirname -- "$file")"
      cp -- "$file" "$copy/$file"
    fi
  done < <(git ls-files -z --cached --others --exclude-standard)
}

# Every mutated file of the copy is saved here first and put back after its mutant, and whatever
# ends the run.
backup=$(mktemp -d)
restore() {
  local saved
  for saved in "$backup"/*; do
    [ -e "$saved" ] || continue
    # A fresh time stamp, so that the build compiles the restored file again.
    cp "$saved" "$root/$copy/$(basename "$saved" | tr '%' '/')"
    rm -f "$saved"
  done
}
finish() {
  local status=$?
  restore
  rm -rf "$backup"
  cd "$root"
  if [ "$(fingerprint)" != "$before" ]; then
    echo "the checkout changed during the mutation run: look at git status and git diff" >&2
    exit 3
  fi
  exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM HUP

sync_copy
cd "$copy"
results=$root/$out

jobs=${ZELQUOR_MUTATION_JOBS:-2}
build() {
  timeout 1800 cmake --build build/host --target "${@:-unit_tests}" -j "$jobs" \
    >> "$results/build.log" 2>&1 < /dev/null
}
# The quicker unit tests first, then the simulated scenarios, then the fault sweep (thorough but
# slow); each binary stops at its first failure, and the scenarios are only linked when the unit
# tests pass. Returns 0 when everything passes, 1 when a test fails, 2 when a build fails.
fast_suite() {
  local tests="$root/$copy/build/host/bin" log="$results/test.log"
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
echo "building the unmutated sources in $copy" >&2
: > "$results/build.log"
build unit_tests scenario_simulated_tests ||
  { echo "the host build fails without any mutant: see $out/build.log" >&2; exit 1; }
fast_suite || { echo "the fast suite fails without any mutant: see $out/test.log" >&2; exit 1; }

total=$(wc -l < "$results/mutants.tsv")
: > "$results/results.tsv"
: > "$results/survivors.txt"
: > "$results/listed.txt"
started=$(date +%s)
n=0
while IFS=$'\t' read -r id file line kind mutated; do
  n=$((n + 1))
  original=$(sed -n "${line}p" "$file")
  if [ -n "${label[$id]:-}" ]; then
    listed_as=changes-nothing
    [[ "${label[$id]}" == *"a fault the simulation cannot reach:"* ]] && listed_as=unreachable
    printf '%s\t%s\t%s\t%s\t%s\t0\n' "$id" "$file" "$line" "$kind" "$listed_as" \
      >> "$results/results.tsv"
    printf '%s %s:%s %s\n' "$id" "$file" "$line" "${label[$id]}" >> "$results/listed.txt"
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
  : > "$results/build.log"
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
    >> "$results/results.tsv"
  printf '[%d/%d] %s %s:%s %s (%ss)\n' "$n" "$total" "$outcome" "$file" "$line" "$kind" \
    "$seconds" >&2
  if [ "$outcome" = survived ]; then
    {
      printf '%s %s:%s %s\n' "$id" "$file" "$line" "$kind"
      printf '    - %s\n    + %s\n' "$(echo "$original" | sed 's/^ *//')" \
        "$(echo "$mutated" | sed 's/^ *//')"
    } | tee -a "$results/survivors.txt" >&2
  fi
done < "$results/mutants.tsv"

restore
echo "bringing the copy's build back to the sources" >&2
build unit_tests scenario_simulated_tests || true

elapsed=$(($(date +%s) - started))
{
  echo "mutants: $total, in ${elapsed}s ($((elapsed / 60)) min)"
  awk -F'\t' '{ count[$5]++ } END { for (o in count) printf "  %s: %d\n", o, count[o] }' \
    "$results/results.tsv" | sort
  echo "survivors by kind:"
  awk -F'\t' '$5 == "survived" { count[$4]++ } END { for (k in count) printf "  %s: %d\n", k, count[k] }' \
    "$results/results.tsv" | sort
  if [ -s "$results/listed.txt" ]; then
    echo "listed in $equivalent, not run:"
    sed 's/^/  /' "$results/listed.txt"
  fi
} | tee "$results/summary.txt"
