#!/usr/bin/env bash
# The command line beyond the refusals: --help, -h and --version as the sole
# argument, their failure on a full standard output, and an instance argument
# with a folder part that runs as before where the logs' folders exist, and
# whose refusal elsewhere gives advice that runs.
#
#   help_and_folders.sh <quorlan> <bundled data dir>
set -uo pipefail

quorlan=$(realpath "$1")
data=$(realpath "$2")
failures=0
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# argument | status | extended regular expressions that standard output must
# match, one per line, separated by ';'
while IFS='|' read -r argument want_status patterns; do
  "$quorlan" "$argument" >out 2>err </dev/null
  status=$?
  problems=
  [ "$status" -eq "$want_status" ] || problems+=" status $status;"
  [ -s err ] && problems+=" standard error: $(head -c 200 err);"
  IFS=';' read -r -a wanted <<<"$patterns"
  for pattern in "${wanted[@]}"; do
    grep -Eq -- "$pattern" out || problems+=" no line matches /$pattern/;"
  done
  [ -z "$problems" ] && pass "$argument" || fail "$argument:$problems"
done <<'CASES'
--help|0|^usage: quorlan \[options\] <instance file> <change degree> <change period> <evaporation rate>$;^  --ants=N +50 +ants per iteration;^  --local-search=genius\|none +genius ;^  --environment-seed=N +1 ;^  branch-fac +1\.00001 ;^  change period +a whole number;^  QUORLAN_THREADS=N;^  QUORLAN_TRACE=F.csv;^  0  a complete run;^  2  refused;^  3  a complete run whose standard output failed;^  4  stopped by a signal;^     The finished trials are kept in a journal;^     run again in the same folder, resumes from them$
-h|0|^usage: quorlan \[options\] <instance file>;^Exit status:$
--version|0|^quorlan [0-9]+\.[0-9]+\.[0-9]+ \(commit ([0-9a-f]{12}(-dirty)?|unknown)\)$
CASES
[ "$("$quorlan" --version | wc -l)" -eq 1 ] && pass "--version is one line" || fail "--version is not one line"

for argument in --help --version; do
  "$quorlan" "$argument" >/dev/full 2>err
  status=$?
  [ "$status" -eq 3 ] && [ "$(cat err)" = "quorlan: standard output: a write failed" ] &&
    pass "$argument on a full standard output" ||
    fail "$argument on a full standard output: status $status, '$(cat err)'"
done

# Where the folders the log names point into exist, the run goes on as before
# and appends its logs in them.
mkdir sub Performance_D_0.10_S_1_Evap_0.02_sub Diversity_D_0.10_S_1_Evap_0.02_sub
cp "$data/eil51.tsp" sub/
if QUORLAN_THREADS=2 "$quorlan" sub/eil51.tsp 0.1 1 0.02 >console.txt 2>err &&
   [ ! -s err ] && [ -s Performance_D_0.10_S_1_Evap_0.02_sub/eil51.tsp.txt ] &&
   [ -s Diversity_D_0.10_S_1_Evap_0.02_sub/eil51.tsp.txt ] && grep -q '^Mean ' console.txt; then
  pass "a folder part whose log folders exist"
else
  fail "a folder part whose log folders exist: $(tail -n 2 console.txt) $(cat err)"
fi

# Where they do not, the one line's advice runs the experiment as given, in
# a folder of its own and not beside the instance, however the program was
# invoked. Each case: a folder to run in, the program as invoked there, the
# instance argument (its file is made).
while IFS='|' read -r folder program instance; do
  mkdir -p "$work/$folder" && cd "$work/$folder" || exit 1
  mkdir -p "$(dirname "$instance")" && cp "$data/eil51.tsp" "$instance"
  "${program/@/$quorlan}" "$instance" 0.1 1 0.02 >/dev/null 2>"$work/err"
  advice=$(sed -n 's/.*, for example: //p' "$work/err")
  run=runs/Performance_D_0.10_S_1_Evap_0.02_$(basename "$instance").txt
  if [ -z "$advice" ]; then
    fail "advice for $instance from $program: no advice in: $(cat "$work/err")"
  elif QUORLAN_THREADS=2 bash -c "$advice" >"$work/console.txt" 2>"$work/err" && [ ! -s "$work/err" ] && [ -s "$run" ] &&
       { [ "$(dirname "$instance")" = runs ] || [ -z "$(find "$(dirname "$instance")" -name 'Performance_*')" ]; }; then
    pass "the advice for $instance from $program runs it in runs/"
  else
    fail "the advice for $instance from $program ($advice): $(tail -n 1 "$work/console.txt") $(cat "$work/err")"
  fi
  cd "$work" || exit 1
done <<CASES
advice-from-data|@|data/eil51.tsp
advice-relative|$(realpath --relative-to="$work/advice-relative" "$quorlan")|src/data/eil51.tsp
advice-in-runs|@|runs/eil51.tsp
advice-blanks|@|my data/it's eil51.tsp
CASES

echo "help and folders: $failures failed"
[ "$failures" -eq 0 ]
