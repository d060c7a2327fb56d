# Sourced by the examples' tests after they set root: a work folder of their own in "$work", with a
# Wine home there for scripts/wine_env.sh, whose server ends and whose folder goes when the test
# ends; and "fail", which reports a failure, with what the run left in "$folder" (the runner's
# report, Wine's log), and counts it in "$failures".
#   source tests/examples/wine_work.sh NAME
work=$(mktemp -d "/tmp/zelquor-$1-XXXXXX")
ZQ_WINE_HOME=$work/wine
mkdir -p "$ZQ_WINE_HOME"
source "$root/scripts/wine_env.sh"
finish() {
  "$WINESERVER" -k 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
failures=0
source "$root/scripts/wine_run_report.sh"
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
  wine_run_report "${folder:-}"
}
