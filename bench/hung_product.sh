#!/usr/bin/env bash
# B9, a product that stops answering: the update run (B2's: a stand-in installer that ends at once
# with code 5, an empty data folder) with a product whose window's thread stops inside its WM_CLOSE
# handler, as one that deadlocks or loops there. The updater gives the window up after Windows'
# hung-window time (5 s), waits the bound for the product's own exit (5 s) and ends it. The figure
# is the time from the product's WM_CLOSE (the time its handler notes) to the installer's start
# (the time the installer notes), read from the stand-ins' own clocks, Windows' system time.
#
# The product is started afresh before each run and the updater starts once it is ready. After
# each run the product must have been ended by the termination pass (no ".done" marker, code 0).
# BENCH_HUNG_SAMPLES (default 5) runs; each takes about 10 s.
source "$(dirname "$0")/lib/session.sh"
figure_session hung_product
samples=${BENCH_HUNG_SAMPLES:-5}

cp "$BENCH_PROGRAMS"/standin_library.dll ZelquorCore.dll
stand_in installer.exe "exit 5"
stand_in hung.exe "library ZelquorCore.dll" "window ZelquorMainFrameClass" \
  "thread stalls_in_close" "exit 7"
mkdir -p data
installer=$(win_path installer.exe)
updater="$WINE ZelquorUpdater.exe /install '$installer' /backupdir '$(win_path data)'"

product_terminated() {
  local code=0
  wait "$product_pid" || code=$?
  product_pid=
  if [ -e hung.exe.done ] || [ "$code" != 0 ]; then
    echo "bench: the hung product was not ended by the termination pass (code $code)" >&2
    exit 1
  fi
}

# The stand-ins note Windows' system time in 100-nanosecond units.
close_to_install_s() {
  awk -v closed="$(tail -n 1 hung.exe.closes)" -v started="$(tail -n 1 installer.exe.ran)" \
    'BEGIN { printf "%.3f\n", (started - closed) / 1e7 }'
}

start_product hung.exe
expect_exit 5 "$WINE" ZelquorUpdater.exe /install "$installer" /backupdir "$(win_path data)"
product_terminated

for ((sample = 1; sample <= samples; sample++)); do
  rm -f installer.exe.ran
  start_product hung.exe
  run_s=$(time_once "$sample" "$updater")
  product_terminated
  echo "$(close_to_install_s) $run_s" >>times
  say "sample $sample/$samples: WM_CLOSE to the installer $(tail -n 1 times | cut -d' ' -f1) s," \
    "the run $run_s s"
done

echo "hung_product_samples $samples"
echo "hung_product_close_to_install_s $(cut -d' ' -f1 times | median)"
echo "hung_product_close_to_install_max_s $(cut -d' ' -f1 times | sort -g | tail -n 1)"
echo "hung_product_close_to_install_min_s $(cut -d' ' -f1 times | fastest)"
echo "hung_product_run_s $(cut -d' ' -f2 times | median)"
