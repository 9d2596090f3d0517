#!/usr/bin/env bash
# cmake --install puts the program and the tools in PREFIX/bin, and the
# installed tools work from there: run_grid runs the quorlan beside it,
# plot_logs draws, and compare_runs compares.
#
#   test_install.sh BUILD-DIR SOURCE-DIR

set -u
build=$(readlink -f "$1")
source_dir=$(readlink -f "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

if ! cmake --install "$build" --prefix "$tmp/prefix" >"$tmp/install.out" 2>&1; then
  echo "FAIL: cmake --install: $(cat "$tmp/install.out")"
  exit 1
fi
bin=$tmp/prefix/bin
for program in quorlan quorlan_environments plot_logs run_grid compare_runs reference_optima; do
  [[ -f $bin/$program && -x $bin/$program ]] && pass "installed $program" ||
    fail "no executable $bin/$program (are the tools' install rules in the build?)"
done
# The commands alone in bin/; their package in lib/quorlan/.
[[ -f $tmp/prefix/lib/quorlan/quorlan_tools/__init__.py && -f $tmp/prefix/lib/quorlan/quorlan_tools/cli/__init__.py ]] &&
  pass "the package is installed in lib/quorlan" || fail "no package in $tmp/prefix/lib/quorlan: $(ls -R "$tmp/prefix/lib" 2>&1)"
extra=$(cd "$bin" && ls | grep -v -x -e quorlan -e quorlan_environments -e plot_logs -e run_grid -e compare_runs -e reference_optima)
[[ -z $extra ]] && pass "bin/ holds the commands only" || fail "bin/ holds more than the commands: $extra"
((failures == 0)) || { echo "$failures failed"; exit 1; }

# Run from elsewhere, with no quorlan on PATH: the installed one must be used.
# An instance it refuses at once shows that it ran.
cd "$tmp" || exit 1
printf 'NAME: empty\nEOF\n' >empty.tsp
output=$(PATH=/usr/bin:/bin QUORLAN= "$bin/run_grid" -i empty.tsp -d 0.1 -s 1 -e 0.02 -o out --task 1 2>&1)
[[ $output == *"failed (quorlan exit status 2): empty.tsp: no DIMENSION line"* ]] &&
  pass "installed run_grid runs the installed quorlan" || fail "installed run_grid: $output"

# Each command finds its package from bin/: a usage error is its one line.
for program in plot_logs run_grid compare_runs reference_optima; do
  output=$(PATH=/usr/bin:/bin "$bin/$program" --no-such-option 2>&1)
  status=$?
  ((status == 2)) && [[ $output == "$program: "* && $output != *$'\n'* ]] &&
    pass "installed $program finds its package" || fail "installed $program: status $status: $output"
done

python3 "$source_dir/tests/tools/synthetic_log.py" performance 1 2 \
  Performance_D_0.10_S_1_Evap_0.02_x.tsp.txt
output=$("$bin/plot_logs" Performance_D_0.10_S_1_Evap_0.02_x.tsp.txt -o plot.png 2>&1)
status=$?
if ((status == 3 && failures == 0)); then
  echo "SKIP: $output"
  exit 77
fi
((status == 0)) && [[ -s plot.png ]] && pass "installed plot_logs draws" ||
  fail "installed plot_logs: status $status: $output"

# compare_runs reads traces with the module installed beside it.
python3 - "$source_dir/tests/tools" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from synthetic_trace import write_trace
write_trace("a.csv", [10, 11, 12, 13, 14], rho="0.02")
write_trace("b.csv", [20, 21, 22, 23, 24], rho="0.2")
PY
output=$("$bin/compare_runs" a.csv b.csv 2>&1)
status=$?
if ((status == 3)); then
  echo "SKIP: $output"
elif ((status == 0)) && [[ $output == *"| rho=0.20 | 22.00 ± 1.58 |"* ]]; then
  pass "installed compare_runs compares"
else
  fail "installed compare_runs: status $status: $output"
fi

echo "$failures failed"
((failures == 0))
