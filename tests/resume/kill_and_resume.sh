#!/usr/bin/env bash
# Runs stopped at many moments (SIGKILL or SIGTERM, on one thread or more,
# with the local search and without it, under swaps and a cycle, whose
# trace keeps the raw environment index) and resumed by the same command:
# the resumed run must print and append exactly what a run that never
# stopped does, byte for byte, leave no journal behind, and say how many
# trials it took from the journal.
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
# What each trial spent by the companion, but its CPU time: a resumed trial
# gives back its tours built and local-search steps.
trial_counts() { grep -E '^    \{"trial": ' "$1" | sed -E 's/"cpu_seconds": [0-9.]+, //'; }

# The run of `options` (a word, "-" for none) at change period `period` on
# one thread, never stopped, in $work/reference_<options>_<period>; made once.
reference_of() {
  local folder=$work/reference_${1}_$2 options=()
  [ "$1" != - ] && options=("$1")
  if [ ! -d "$folder" ]; then
    mkdir "$folder"
    cp "$instance" "$folder/eil51.tsp"
    (cd "$folder" && QUORLAN_THREADS=1 QUORLAN_TRACE=trace.csv "$program" ${options[@]+"${options[@]}"} eil51.tsp 0.1 \
       "$2" 0.02 > stdout 2> stderr) || { echo "the uninterrupted run $1 $2 failed"; exit 1; }
    [ "$(trial_counts "$folder/trace.csv-metadata.json" | wc -l)" -eq 30 ] ||
      { echo "the companion has no counts for each of the 30 trials"; exit 1; }
    # Under a cycle the trace's environment column is still the raw index k.
    if [ "$1" = --cycle=4 ]; then
      [ "$(awk -F, '$1 == 1 && $2 == 100 { print $3 }' "$folder/trace.csv")" = 99 ] ||
        { echo "under --cycle=4 the trace's last environment is not 99"; exit 1; }
    fi
  fi
  echo "$folder"
}
reference_of - 1 > /dev/null || exit 1
ln -s "$work/reference_-_1" "$work/reference"

# case name, options ("-": none), change period, pause at (phase:occurrence),
# signal, threads of the stopped run, threads of the resumed run, trials the
# stop line must count as kept ("-": any number, when threads finish trials
# in any order). Without the local search u_gb keeps the first trial's carry
# through every trial. Each stop after many iterations comes after more than
# the threads can hold in unfinished trials (threads x a trial's iterations),
# so that some trial has ended, however the threads shared the work.
cases="
early, killed                    -                   1  trial_iteration:5     KILL 1  1  -
middle, stopped                  -                   1  trial_iteration:1550  TERM 1  7  15
middle, stopped on 7 threads     -                   1  trial_iteration:1550  TERM 7  1  -
last trial, killed               -                   1  trial_iteration:2950  KILL 1  7  -
last trial, killed on 7          -                   1  trial_iteration:2950  KILL 7  7  -
during a record, killed          -                   1  journal_record:4      KILL 1  1  -
during a record, stopped         -                   1  journal_record:4      TERM 1  1  4
during a record on 7, killed     -                   1  journal_record:9      KILL 7  1  -
a record kept, killed on 7       -                   1  journal_kept:20       KILL 7  7  -
all trials done, killed          -                   1  trials_done           KILL 1  1  -
all trials done, stopped on 7    -                   1  trials_done           TERM 7  1  30
none, period 1, killed on 1      --local-search=none 1  trial_iteration:1500  KILL 1  4  -
none, period 1, stopped on 4     --local-search=none 1  trial_iteration:1500  TERM 4  15 -
none, period 1, killed on 15     --local-search=none 1  trial_iteration:2500  KILL 15 1  -
none, period 10, killed on 1     --local-search=none 10 trial_iteration:12000 KILL 1  15 -
none, period 10, stopped on 15   --local-search=none 10 trial_iteration:20000 TERM 15 4  -
none, period 10, killed on 4     --local-search=none 10 trial_iteration:25000 KILL 4  1  -
swap, stopped                    --change=swap       1  trial_iteration:1550  TERM 1  7  15
swap, killed on 7                --change=swap       1  trial_iteration:1550  KILL 7  1  -
swap, during a record on 7       --change=swap       1  journal_record:9      KILL 7  7  -
cycle, stopped                   --cycle=4           1  trial_iteration:1550  TERM 1  7  15
cycle, killed on 7               --cycle=4           1  trial_iteration:1550  KILL 7  1  -
cycle, during a record on 7      --cycle=4           1  journal_record:9      KILL 7  7  -
"

while read -r line; do
  [ -z "$line" ] && continue
  case=${line%%  *}
  failed_before=$failures
  read -r option period at signal threads resume_threads kept <<< "${line#*  }"
  options=()
  [ "$option" != - ] && options=("$option")
  reference=$(reference_of "$option" "$period") || exit 1
  # The option's segment of the log names, before _D_.
  segment=$([ "$option" != - ] && echo "${option#--}_" | tr = _)
  logs=${segment}D_0.10_S_${period}_Evap_0.02_eil51.tsp
  case_args=(${options[@]+"${options[@]}"} eil51.tsp 0.1 "$period" 0.02)
  case_perf=Performance_$logs.txt case_div=Diversity_$logs.txt case_journal=Performance_$logs.journal
  run=$work/run
  rm -rf "$run"
  mkdir "$run"
  cp "$instance" "$run/eil51.tsp"
  cd "$run" || exit 1
  start_paused "$at" "$run/note" env QUORLAN_THREADS="$threads" QUORLAN_TRACE=trace.csv \
    "$program" "${case_args[@]}" > stopped_stdout 2> stopped_stderr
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
  [ -f "$case_journal" ] || fail "no journal after the stop"
  if [ "$signal" = TERM ]; then
    pattern="^quorlan: stopped by SIGTERM; the logs are untouched; [0-9]+ of the 30 trials are kept in the journal $case_journal: run the same command in this folder to resume$"
    [ "$kept" != - ] && pattern=${pattern/\[0-9\]+/$kept}
    grep -Eq "$pattern" stopped_stderr || fail "stop line: $(cat stopped_stderr)"
  fi

  QUORLAN_THREADS=$resume_threads QUORLAN_TRACE=trace.csv "$program" "${case_args[@]}" > stdout 2> stderr
  status=$?
  [ "$status" -eq 0 ] || fail "resumed run ended with $status: $(cat stderr)"
  cmp -s stdout "$reference/stdout" || fail "console differs from the uninterrupted run's: $(cmp stdout "$reference/stdout")"
  cmp -s "$case_perf" "$reference/$case_perf" || fail "performance log differs"
  cmp -s "$case_div" "$reference/$case_div" || fail "diversity log differs"
  cmp -s <(trace_rows trace.csv) <(trace_rows "$reference/trace.csv") || fail "trace differs"
  cmp -s <(trial_counts trace.csv-metadata.json) <(trial_counts "$reference/trace.csv-metadata.json") ||
    fail "the companion's per-trial counts differ"
  [ -e "$case_journal" ] && fail "the journal is left after the resumed run"
  grep -Eq "^quorlan: resumed: [0-9]+ of the 30 trials were taken from the journal $case_journal(; [0-9]+ more are taken if the trials run again before them confirm the carry they started from)?$" stderr ||
    [ "$at" = trial_iteration:5 ] || fail "no line telling the trials taken: $(cat stderr)"
  if [ "${at%%:*}" = journal_record ] && [ "$signal" = KILL ] &&
    ! grep -Eq "^quorlan: the journal $case_journal: its last record \(trial [0-9]+\) is cut short; it is dropped, and that trial runs again$" stderr; then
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
