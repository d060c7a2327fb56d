#!/usr/bin/env bash
# The benchmark's table, in Markdown, from the figures' "key value" lines:
#   bench/table.sh RESULTS FIGURE...
# Each row: what was measured, our figure, the floor beside it, the goal and whether it is met.
set -euo pipefail
results=$1
shift
declare -A r
while read -r key value; do r[$key]=$value; done <"$results"

# get KEY: the value, or "n/a" when the figure did not give it. The helpers below pass "n/a" on.
get() { echo "${r[$1]:-n/a}"; }
# calc EXPRESSION: awk arithmetic.
calc() { [[ $* == *n/a* ]] && echo "n/a" || awk "BEGIN { print $* }"; }
# met CONDITION: yes or no by awk's comparison.
met() { [[ $* == *n/a* ]] && echo "n/a" || awk "BEGIN { print ($*) ? \"yes\" : \"no\" }"; }
two() { [[ $1 == n/a ]] && echo "n/a" || printf '%.2f' "$1"; }
three() { [[ $1 == n/a ]] && echo "n/a" || printf '%.3f' "$1"; }
kib() { [[ $1 == n/a ]] && echo "n/a" || awk -v b="$1" 'BEGIN { printf "%.1f KiB", b / 1024 }'; }

echo "Zelquor benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores (load average" \
  "$(cut -d' ' -f1-3 /proc/loadavg) at the end), $(/usr/lib/wine/wine64 --version 2>/dev/null)." \
  "Times are ratios between programs run one right after the other: the median of n samples'" \
  "ratios, with their quartiles in brackets."
echo
echo "| # | figure | ours | floor beside it | goal | met |"
echo "|---|---|---|---|---|---|"
for figure in "$@"; do
  case $figure in
    B1)
      to_controls=$(get startup_to_controls)
      echo "| B1 | start-up: ZelquorUpdater with a rejected argument (it ends before the update" \
        "lock), wall time (n = $(get startup_samples))" \
        "| $(two "$to_controls") × floor_controls [$(get startup_to_controls_spread)];" \
        "fastest runs $(two "$(get startup_fastest_to_controls)")" \
        "| floor_controls (InitCommonControlsEx, end) = $(two "$(get startup_controls_to_bare)") ×" \
        "floor_bare (only ends): the system libraries' load; ZelquorUpdater =" \
        "$(two "$(get startup_to_bare)") × floor_bare" \
        "| ≤ 1.05 | $(met "$to_controls <= 1.05") |"
      ;;
    B2)
      quiet=$(get update_quiet_to_floor)
      busy=$(get update_busy_to_floor)
      echo "| B2 | update run (installer ends at once, empty data folder), wall time, quiet" \
        "(n = $(get update_samples))" \
        "| $(two "$quiet") × floor_launcher [$(get update_quiet_to_floor_spread)];" \
        "fastest runs $(two "$(get update_quiet_fastest_to_floor)")" \
        "| floor_controls_launcher (the required start-up call, then the same) =" \
        "$(two "$(get update_quiet_controls_floor)") × floor_launcher; ZelquorUpdater =" \
        "$(two "$(get update_quiet_to_controls_floor)") × floor_controls_launcher" \
        "| ≤ 1.15 | $(met "$quiet <= 1.15") |"
      echo "| B2 | the same with 50 idle processes running" \
        "| $(two "$busy") × floor_launcher [$(get update_busy_to_floor_spread)]" \
        "| floor_controls_launcher = $(two "$(get update_busy_controls_floor)") × floor_launcher;" \
        "ZelquorUpdater = $(two "$(get update_busy_to_controls_floor)") × floor_controls_launcher" \
        "| ≤ 1.5 | $(met "$busy <= 1.5") |"
      if [ -n "${r[update_to_earlier]:-}" ]; then
        echo "| B2 | the quiet run against the updater of $(get update_earlier_commit)" \
          "(n = $(get update_earlier_samples))" \
          "| $(two "$(get update_to_earlier)") × ZelquorUpdater of $(get update_earlier_commit)" \
          "[$(get update_to_earlier_spread)]; fastest runs $(two "$(get update_fastest_to_earlier)")" \
          "| the updater of that commit, built the same way (win64) | printed | - |"
      fi
      ;;
    B3)
      waiting=$(get waiting_wait_ratio)
      echo "| B3 | waiting: CPU time with the installer living 5 s / living 1 s" \
        "(n = $(get waiting_samples))" \
        "| $(two "$waiting") from the wait itself, $(get waiting_ms_per_s) ms of CPU per second;" \
        "whole runs $(two "$(get waiting_updater)") (medians; the samples' ratios" \
        "[$(get waiting_updater_spread)])" \
        "| floor_launcher: the wait $(get waiting_floor_ms_per_s) ms per second; whole runs" \
        "$(two "$(get waiting_floor)")" \
        "| ≤ 1.1 | $(met "$waiting <= 1.1") |"
      ;;
    B4)
      s10=$(get stopping_10) s50=$(get stopping_50) s100=$(get stopping_100)
      spread=$(get stopping_100_spread)
      # The extra cost of one process, in per cent of the run with none.
      per_process=$(calc "$s100 - 1")
      # Linear growth doubles the extra cost from 50 to 100 processes; allow 2.5 times, plus half
      # the quartile spread of the samples with 100, as the machine's noise.
      noise=$(calc "(${spread#*-} - ${spread%-*}) / 2 / $(get update_quiet_to_floor)")
      echo "| B4 | stopping pass: the update run with 10, 50, 100 idle processes / with none," \
        "each measured against floor_launcher in the same samples" \
        "| $(two "$s10"), $(two "$s50"), $(two "$s100"); per process $(three "$per_process") %" \
        "of the run ($(get stopping_ms_per_process) ms)" \
        "| floor_launcher's own time with 100 / with none: $(two "$(get stopping_floor_100)")" \
        "| grows at most linearly" \
        "| $(met "$s100 - 1 <= 2.5 * ($s50 > 1 ? $s50 - 1 : 0) + $noise + 0.01") |"
      ;;
    B5)
      read -r updater_whole updater_outside _ <<<"$(get size_ZelquorUpdater) n/a"
      read -r installer_whole installer_outside _ <<<"$(get size_ZelquorInstaller) n/a"
      read -r floor_whole floor_outside _ <<<"$(get size_floor_launcher) n/a"
      echo "| B5 | size of the 32-bit release programs: bytes outside resources (whole file)" \
        "| ZelquorUpdater $(kib "$updater_outside") ($(kib "$updater_whole")) =" \
        "$(two "$(calc "$updater_outside / $floor_outside")") × floor; ZelquorInstaller" \
        "$(kib "$installer_outside") ($(kib "$installer_whole")) =" \
        "$(two "$(calc "$installer_outside / $floor_outside")") × floor" \
        "| floor_launcher $(kib "$floor_outside") ($(kib "$floor_whole"))" \
        "| updater ≤ 32 KiB, installer ≤ 18 KiB" \
        "| $(met "$updater_outside <= 32768"), $(met "$installer_outside <= 18432") |"
      ;;
    B6)
      memory=$(get memory_to_floor)
      echo "| B6 | memory: peak private memory (largest RssAnon) in B2's run" \
        "(n = $(get memory_samples))" \
        "| $(two "$memory") × floor_launcher [$(get memory_to_floor_spread)]" \
        "($(get memory_updater_kib) KiB, $(get memory_floor_kib) KiB); peak resident set" \
        "$(two "$(get memory_hwm_to_floor)") × floor_launcher" \
        "| floor_controls_launcher = $(two "$(get memory_controls_floor)") × floor_launcher" \
        "($(get memory_controls_floor_kib) KiB); ZelquorUpdater =" \
        "$(two "$(get memory_to_controls_floor)") × floor_controls_launcher" \
        "| ≤ 1.10 | $(met "$memory <= 1.10") |"
      ;;
    B7)
      if [ -n "${r[ratio_to_xcopy]:-}" ] || [ -n "${r[failed_backup]:-}" ]; then
        echo "| B7 | backup of a data folder | $(two "$(get ratio_to_xcopy)") × Wine's xcopy," \
          "$(two "$(get ratio_to_cp)") × cp -a | xcopy /E /I /Y under Wine; cp -a on the host" \
          "| printed | - |"
      else
        echo "| B7 | backup of a data folder | not built yet | | printed | - |"
      fi
      ;;
    B8)
      exit_ratio=$(get product_exit_to_terminated)
      terminated_s=$(get product_exit_terminated_s)
      echo "| B8 | the product's own exit: B2's run with a product window that closes and ends at" \
        "once on WM_CLOSE (the updater waits for its end) / with a windowless product that the" \
        "termination pass ends (n = $(get product_exit_samples))" \
        "| $(two "$exit_ratio") × the terminated run [$(get product_exit_to_terminated_spread)];" \
        "fastest runs $(two "$(get product_exit_fastest_to_terminated)")" \
        "| the terminated run, no wait: median $(two "$terminated_s") s (waited:" \
        "$(two "$(get product_exit_waited_s)") s); a wait to its 5 s bound would make" \
        "$(two "$(calc "1 + 5 / $terminated_s")")" \
        "| ≤ 1.05 | $(met "$exit_ratio <= 1.05") |"
      ;;
    B9)
      most=$(get hung_product_close_to_install_max_s)
      echo "| B9 | a product whose window's thread stops inside WM_CLOSE: from its WM_CLOSE to the" \
        "installer's start (n = $(get hung_product_samples)) | median" \
        "$(two "$(get hung_product_close_to_install_s)") s, at most $(two "$most") s, at least" \
        "$(two "$(get hung_product_close_to_install_min_s)") s; the whole run" \
        "$(two "$(get hung_product_run_s)") s | the hung-window time (5 s) and the bound for" \
        "the product's own exit (5 s): 10 s | ≤ 10.5 s | $(met "$most <= 10.5") |"
      ;;
  esac
done
for key in "${!r[@]}"; do
  [[ $key == failed_* ]] && echo && echo "The figure ${key#failed_} failed: see build/bench/${key#failed_}.log."
done
exit 0
