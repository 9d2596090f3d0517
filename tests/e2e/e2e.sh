#!/usr/bin/env bash
# Whole-program checks, one per call: e2e.sh <quorlan> <data dir> <check>
set -euo pipefail
quorlan=$1
data=$2
check=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

# Runs the program on a bundled instance in the current folder.
run() {
  local instance=$1; shift
  cp "$data/$instance.tsp" .
  timeout 600 "$quorlan" "$instance.tsp" "$@"
}

# The best length printed in any iteration.
best_printed() {
  awk '$1 == "iteration:" && (best == "" || $4 + 0 < best) { best = $4 + 0 } END { print best }' "$1"
}

case $check in
  reproducible)
    # Same arguments, same console text; the logs get two identical blocks,
    # the second starting on the line that ends the first.
    run eil51 0.1 1 0.02 > first.out
    cp Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.txt perf.first
    cp Diversity_D_0.10_S_1_Evap_0.02_eil51.tsp.txt div.first
    run eil51 0.1 1 0.02 > second.out
    cmp first.out second.out || fail "console output differs between runs"
    cat perf.first perf.first | cmp - Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.txt ||
      fail "performance log is not two identical blocks"
    cat div.first div.first | cmp - Diversity_D_0.10_S_1_Evap_0.02_eil51.tsp.txt ||
      fail "diversity log is not two identical blocks"
    [ "$(grep -c -- '-------------Run: ' first.out)" -eq 30 ] || fail "expected 30 trial headers"
    [ "$(grep -c '^iteration: ' first.out)" -eq 3000 ] || fail "expected 100 iterations per trial"
    tail -n 1 first.out | grep -Eq '^Mean [0-9.e+]+ Std [0-9.e+-]+$' || fail "summary line"
    # The diversity of a colony of distinct tours is recorded, not left at 0.
    head -n 1 div.first | grep -qv '^0\.00$' || fail "diversity log holds zeros"
    ;;
  four_cities)
    # Float rounding lets two undoing moves lower the running cost forever on
    # this instance; the step bound of the local search must end each call.
    printf 'NAME : four\nDIMENSION : 4\nEDGE_WEIGHT_TYPE : EUC_2D\nNODE_COORD_SECTION\n1 30 38\n2 13 92\n3 50 61\n4 19 11\nEOF\n' > four.tsp
    timeout 300 "$quorlan" four.tsp 0.1 1 0.02 > out.txt || fail "four-city run did not complete"
    [ "$(grep -c '^iteration: ' out.txt)" -eq 3000 ] || fail "four-city run is incomplete"
    ;;
  static_optimum)
    # Without traffic the problem is the static instance: the best printed
    # length must come within 1 % of the known optimum.
    for pair in eil51:426 berlin52:7542; do
      instance=${pair%%:*}
      optimum=${pair##*:}
      run "$instance" -1 10 0.02 > "$instance.out"
      best=$(best_printed "$instance.out")
      awk -v b="$best" -v o="$optimum" 'BEGIN { exit !(b <= o * 1.01) }' ||
        fail "$instance: best $best is more than 1 % above $optimum"
      echo "$instance: best $best, optimum $optimum"
    done
    ;;
  one_trial)
    # One trial's standard deviation is 0, in the summary and in both logs'
    # closing fields; its mean is the trial's own average.
    cp "$data/eil51.tsp" .
    timeout 600 "$quorlan" --trials=1 --seed=7 eil51.tsp 0.1 1 0.02 > out.txt || fail "the run of one trial failed"
    [ "$(grep -c -- '-------------Run: ' out.txt)" -eq 1 ] || fail "expected one trial header"
    tail -n 1 out.txt | grep -Eq '^Mean [0-9.]+ Std 0$' || fail "summary line: $(tail -n 1 out.txt)"
    for kind in Performance Diversity; do
      log=${kind}_trials_1_seed_7_D_0.10_S_1_Evap_0.02_eil51.tsp.txt
      [ -f "$log" ] || fail "no $log"
      [ "$(tail -n 3 "$log" | head -n 1)" = "Statistical results" ] || fail "$log: not one trial's row"
      awk 'NR > 1 && prev ~ /^[0-9.]+$/ { row = prev } { prev = $0 }
        END { split($0, f, "\t"); mean = f[1]; sub(/^Mean /, "", mean)
              if (f[3] !~ /^Std Dev 0\.000000 ?$/ || sprintf("%.2f", mean) != row) exit 1 }' "$log" ||
        fail "$log: closing line $(tail -n 1 "$log")"
    done
    ;;
  *)
    fail "unknown check $check"
    ;;
esac
echo "ok: $check"
