#!/usr/bin/env bash
# Runs stopped at many moments (SIGKILL or SIGTERM, on one thread or seven)
# and resumed by the same command: the resumed run must print and append
# exactly what a run that never stopped does, byte for byte, leave no
# journal behind, and say how many trials it took from the journal.
#   kill_and_resume.sh <quorlan_paused> <instance>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../seams/lib.sh"
program=$(realpath "$1")
instance=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
args=(eil51.tsp 0.1 1 0.02)  # 30 trials of 100 iterations
perf=Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.txt
div=Diversity_D_0.10_S_1_Evap_0.02_eil51.tsp.txt
journal=Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.journal
failures=0
fail() { echo "FAIL $case: $*"; failures=$((failures + 1)); }

# The trace without the lines that tell when and on how many threads it ran.
trace_rows() { grep -Ev '^# (started|threads):' "$1"; }

mkdir "$work/reference"
cp "$instance" "$work/reference/eil51.tsp"
(cd "$work/reference" && QUORLAN_THREADS=1 QUORLAN_TRACE=trace.csv "$program" "${args[@]}" > stdout 2> stderr) ||
  { echo "the uninterrupted run failed"; exit 1; }

# case name, pause at (phase:occurrence), signal, threads of the stopped run,
# threads of the resumed run, trials the stop line must count as kept ("-":
# any number, when threads finish trials in any order)
cases="
early, killed                  trial_iteration:5      KILL 1 1 -
middle, stopped                trial_iteration:1550   TERM 1 7 15
middle, stopped on 7 threads   trial_iteration:1550   TERM 7 1 -
last trial, killed             trial_iteration:2950   KILL 1 7 -
last trial, killed on 7        trial_iteration:2950   KILL 7 7 -
during a record, killed        journal_record:4       KILL 1 1 -
during a record, stopped       journal_record:4       TERM 1 1 4
during a record on 7, killed   journal_record:9       KILL 7 1 -
a record kept, killed on 7     journal_kept:20        KILL 7 7 -
all trials done, killed        trials_done            KILL 1 1 -
all trials done, stopped on 7  trials_done            TERM 7 1 30
"

while read -r line; do
  [ -z "$line" ] && continue
  case=${line%%  *}
  failed_before=$failures
  read -r at signal threads resume_threads kept <<< "${line#*  }"
  run=$work/run
  rm -rf "$run"
  mkdir "$run"
  cp "$instance" "$run/eil51.tsp"
  cd "$run" || exit 1
  start_paused "$at" "$run/note" env QUORLAN_THREADS="$threads" QUORLAN_TRACE=trace.csv \
    "$program" "${args[@]}" > stopped_stdout 2> stopped_stderr
  if ! wait_paused "$run/note" "${at%%:*}"; then
    fail "never paused at $at"
    kill -KILL "$pid" 2> /dev/null
    wait_status
    continue
  fi
  resume_with "$signal"
  wait_status
  expected_status=4
  [ "$signal" = KILL ] && expected_status=137
  [ "$status" -eq "$expected_status" ] || fail "stopped run ended with $status, expected $expected_status"
  ls Performance_*.txt Diversity_*.txt trace.csv > /dev/null 2>&1 && fail "the stopped run wrote a log or the trace"
  [ -f "$journal" ] || fail "no journal after the stop"
  if [ "$signal" = TERM ]; then
    pattern="^quorlan: stopped by SIGTERM; the logs are untouched; [0-9]+ of the 30 trials are kept in the journal $journal: run the same command in this folder to resume$"
    [ "$kept" != - ] && pattern=${pattern/\[0-9\]+/$kept}
    grep -Eq "$pattern" stopped_stderr || fail "stop line: $(cat stopped_stderr)"
  fi

  QUORLAN_THREADS=$resume_threads QUORLAN_TRACE=trace.csv "$program" "${args[@]}" > stdout 2> stderr
  status=$?
  [ "$status" -eq 0 ] || fail "resumed run ended with $status: $(cat stderr)"
  cmp -s stdout "$work/reference/stdout" || fail "console differs from the uninterrupted run's: $(cmp stdout "$work/reference/stdout")"
  cmp -s "$perf" "$work/reference/$perf" || fail "performance log differs"
  cmp -s "$div" "$work/reference/$div" || fail "diversity log differs"
  cmp -s <(trace_rows trace.csv) <(trace_rows "$work/reference/trace.csv") || fail "trace differs"
  [ -e "$journal" ] && fail "the journal is left after the resumed run"
  grep -Eq "^quorlan: resumed: [0-9]+ of the 30 trials were taken from the journal $journal(; [0-9]+ more are taken if the trials run again before them confirm the carry they started from)?$" stderr ||
    [ "$at" = trial_iteration:5 ] || fail "no line telling the trials taken: $(cat stderr)"
  if [ "${at%%:*}" = journal_record ] && [ "$signal" = KILL ] &&
    ! grep -Eq "^quorlan: the journal $journal: its last record \(trial [0-9]+\) is cut short; it is dropped, and that trial runs again$" stderr; then
    fail "no line about the record cut short: $(cat stderr)"
  fi
  cd "$work" || exit 1
  [ $failures -eq $failed_before ] && echo "ok $case"
done <<< "$cases"

# Killed inside the append, once both blocks were on the disk: before the
# journal's removal (the rollback records and the journal are left: the
# next run takes the blocks out and appends them again from the journal), or
# after it (the records alone: the next run takes the blocks out and runs
# the experiment afresh). Either way the logs end with one block.
for removed in no yes; do
  case="killed in the append, journal removed: $removed"
  run=$work/append_$removed
  mkdir "$run"
  cp "$instance" "$run/eil51.tsp"
  cd "$run" || exit 1
  start_paused trials_done "$run/note" env QUORLAN_THREADS=7 "$program" "${args[@]}" > /dev/null 2>&1
  wait_paused "$run/note" trials_done || fail "never paused"
  resume_with KILL
  wait_status
  cp "$work/reference/$perf" "$work/reference/$div" .
  record=$(printf 'quorlan rollback record\n-1 %d %s\n-1 %d %s\nend\n' ${#perf} "$perf" ${#div} "$div")
  printf '%s\n' "$record" > "$perf.rollback"
  printf '%s\n' "$record" > "$div.rollback"
  [ $removed = yes ] && rm "$journal"
  QUORLAN_THREADS=1 "$program" "${args[@]}" > stdout 2> stderr
  status=$?
  [ "$status" -eq 0 ] || fail "status $status: $(cat stderr)"
  cmp -s stdout "$work/reference/stdout" && cmp -s "$perf" "$work/reference/$perf" && cmp -s "$div" "$work/reference/$div" ||
    fail "the results differ from the uninterrupted run's"
  grep -q "^quorlan: an earlier run was stopped while appending" stderr || fail "no rollback line: $(cat stderr)"
  taken=$(grep -c "^quorlan: resumed: 30 of the 30 trials were taken" stderr)
  [ "$taken" -eq $([ $removed = no ] && echo 1 || echo 0) ] || fail "standard error: $(cat stderr)"
  ls ./*.rollback ./*.journal > /dev/null 2>&1 && fail "a record or the journal is left"
  cd "$work" || exit 1
done

# Stopped twice: a resumed run stopped again keeps what it took and what it ran.
case="stopped twice"
run=$work/twice
mkdir "$run"
cp "$instance" "$run/eil51.tsp"
cd "$run" || exit 1
for at in journal_kept:6 trial_iteration:1001; do
  start_paused "$at" "$run/note" env QUORLAN_THREADS=1 "$program" "${args[@]}" > /dev/null 2> stderr
  wait_paused "$run/note" "${at%%:*}" || fail "never paused at $at"
  resume_with KILL
  wait_status
done
# The resumed run said what it took when it took it, before it was killed.
grep -qx "quorlan: resumed: 6 of the 30 trials were taken from the journal $journal" stderr ||
  fail "the resumed run killed did not say what it took: $(cat stderr)"
QUORLAN_THREADS=1 "$program" "${args[@]}" > stdout 2> stderr
cmp -s stdout "$work/reference/stdout" && cmp -s "$perf" "$work/reference/$perf" && cmp -s "$div" "$work/reference/$div" ||
  fail "the results differ from the uninterrupted run's"
# Trials 1 to 15 are on the disk; trial 16's record may still have been on
# its way there when the kill came.
grep -Eq "^quorlan: resumed: 1[56] of the 30 trials were taken" stderr || fail "$(cat stderr)"
cd "$work" || exit 1
[ $failures -eq 0 ] && echo "ok: every stopped run resumed to the uninterrupted run's results"
exit $((failures > 0))
