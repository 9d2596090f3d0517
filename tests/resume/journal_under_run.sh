#!/usr/bin/env bash
# The journal changed under a running run: removed (and another run's made
# under its name), made immutable, or out of room while a run resumes from
# it. Every run ends with its status and one line for what happened; no
# kept trial is lost, and another run's journal is never touched; the same
# command then ends the experiment with the uninterrupted run's results.
#   journal_under_run.sh <quorlan_paused> <instance> [immutable]
# With "immutable" only the case that needs root (an immutable file) runs,
# and is skipped (status 77) where it cannot.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../seams/lib.sh"
program=$(realpath "$1")
instance=$(realpath "$2")
only=${3:-}
work=$(mktemp -d)
args=(eil51.tsp 0.1 1 0.02)
perf=Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.txt
div=Diversity_D_0.10_S_1_Evap_0.02_eil51.tsp.txt
journal=Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.journal
other_pid=
cleanup() {
  [ -n "$other_pid" ] && kill -KILL "$other_pid" 2> /dev/null
  chattr -i "$work/run/$journal" 2> /dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL $case: $*"; failures=$((failures + 1)); }
export QUORLAN_THREADS=1

if [ "$only" = immutable ]; then
  probe=$work/probe
  touch "$probe"
  if [ "$(id -u)" -ne 0 ] || ! chattr +i "$probe" 2> /dev/null; then
    echo "SKIP: making a journal immutable needs root and a file system with immutable files"
    exit 77
  fi
  chattr -i "$probe"
fi

mkdir "$work/reference"
cp "$instance" "$work/reference/eil51.tsp"
(cd "$work/reference" && "$program" "${args[@]}" > stdout) || { echo "the uninterrupted run failed"; exit 1; }

# Another run of the same command in the same folder, paused once it has
# kept $1 trials in the journal it made; its journal's checksum then.
another_run() {
  local mine=$pid
  start_paused "journal_kept:$1" "$work/other_note" "$program" "${args[@]}" > /dev/null 2>&1
  other_pid=$pid
  wait_paused "$work/other_note" journal_kept || fail "the other run never kept a trial"
  other_journal=$(sha256sum < "$journal")
  pid=$mine
}

# A file-size limit (in KiB, for ulimit -f) that lets the journal stand as
# it is but takes no further record: its size, and one KiB more.
limit_at_journal() { echo $(( $(stat -c %s "$journal") / 1024 + 1 )); }

# case | pause at | done while paused | signal then sent ("-": none, the run goes
# on) | run under a file-size limit (KiB, or -) | status | standard error (each
# line a regex, "//" between them) | the journal then: none, same (as at the
# pause), another's (the other run's, as it left it) | trials the next run of
# the same command takes ("-": no next run)
cases="
removed, and another run makes one|journal_kept:3|rm \$journal; another_run 2|-|-|0|-|another's|-
removed, then stopped|journal_kept:8|rm \$journal|TERM|-|4|^quorlan: stopped by SIGTERM; the logs are untouched; no trial is kept: its journal \$journal was removed while it ran, and the same command starts it afresh\$|none|0
out of room while resuming|trial_iteration:1500|-|TERM|from 5|4|^quorlan: resumed: 5 of the 30 trials were taken from the journal \$journal\$//^quorlan: cannot write the journal \$journal \\(File too large\\); it keeps the 5 trials already in it, and this run adds no more\$//^quorlan: stopped by SIGTERM; the logs are untouched; 5 of the 30 trials are kept in the journal \$journal: run the same command in this folder to resume\$|same|5
"
immutable_case="made immutable while it runs|journal_kept:7|chattr +i \$journal|-|-|1|^quorlan: cannot write the journal \$journal \\(Operation not permitted\\); it keeps the 7 trials already in it, and this run adds no more\$//^quorlan: cannot remove the journal \$journal: Operation not permitted; the logs are as they were before this run\$|same|7"
[ "$only" = immutable ] && cases=$immutable_case

while IFS='|' read -r case at meanwhile signal limit want_status want_stderr want_journal want_taken; do
  [ -z "$case" ] && continue
  failed_before=$failures
  run=$work/run
  rm -rf "$run"
  mkdir "$run"
  cp "$instance" "$run/eil51.tsp"
  cd "$run" || exit 1
  prefix=()
  if [ "$limit" != - ]; then
    # A journal of the first ${limit#from } trials, from a run killed then;
    # the run under the limit resumes from it (standard output through a
    # pipe, which the limit does not reach).
    start_paused "journal_kept:${limit#from }" "$run/note" "$program" "${args[@]}" > /dev/null 2>&1
    wait_paused "$run/note" journal_kept && resume_with KILL
    wait_status
    prefix=(bash -c 'ulimit -f "$0" && exec "$@"' "$(limit_at_journal)")
  fi
  if [ "$limit" != - ]; then
    start_paused "$at" "$run/note" "${prefix[@]}" "$program" "${args[@]}" > >(cat > stdout) 2> stderr
  else
    start_paused "$at" "$run/note" "$program" "${args[@]}" > stdout 2> stderr
  fi
  if ! wait_paused "$run/note" "${at%%:*}"; then
    fail "never paused at $at"
    kill -KILL "$pid" 2> /dev/null
    continue
  fi
  [ "$meanwhile" != - ] && eval "$meanwhile"
  at_pause=$({ sha256sum < "$journal"; } 2> /dev/null)
  if [ "$signal" = - ]; then kill -s CONT "$pid"; else resume_with "$signal"; fi
  wait_status
  [ "$status" -eq "$want_status" ] || fail "status $status, expected $want_status: $(cat stderr)"
  want_stderr=${want_stderr//\$journal/$journal}
  if [ "$want_stderr" = - ]; then
    [ -s stderr ] && fail "standard error: $(cat stderr)"
  else
    IFS=$'\n' read -r -d '' -a lines < <(printf '%s' "${want_stderr//\/\//$'\n'}")
    [ "$(wc -l < stderr)" -eq "${#lines[@]}" ] || fail "standard error: $(cat stderr)"
    for line in "${lines[@]}"; do grep -Eq -- "$line" stderr || fail "no line $line: $(cat stderr)"; done
  fi
  if [ "$want_status" -eq 0 ]; then
    cmp -s stdout "$work/reference/stdout" && cmp -s "$perf" "$work/reference/$perf" &&
      cmp -s "$div" "$work/reference/$div" || fail "results differ from the uninterrupted run's"
  else
    ls Performance_*.txt Diversity_*.txt > /dev/null 2>&1 && fail "a log was written"
  fi
  case $want_journal in
    none) [ -e "$journal" ] && fail "a journal is left" ;;
    same) [ "$({ sha256sum < "$journal"; } 2> /dev/null)" = "$at_pause" ] || fail "the journal changed" ;;
    "another's")
      [ "$({ sha256sum < "$journal"; } 2> /dev/null)" = "$other_journal" ] || fail "the other run's journal was touched"
      kill -KILL "$other_pid" 2> /dev/null
      wait "$other_pid" 2> /dev/null
      other_pid=
      ;;
  esac
  chattr -i "$journal" 2> /dev/null
  if [ "$want_taken" != - ]; then
    rm -f "$perf" "$div"
    "$program" "${args[@]}" > stdout 2> stderr
    status=$?
    [ "$status" -eq 0 ] || fail "the next run ended with $status: $(cat stderr)"
    cmp -s stdout "$work/reference/stdout" && cmp -s "$perf" "$work/reference/$perf" &&
      cmp -s "$div" "$work/reference/$div" || fail "the next run's results differ from the uninterrupted run's"
    if [ "$want_taken" -eq 0 ]; then
      [ -s stderr ] && fail "the next run: $(cat stderr)"
    else
      grep -Eqx "quorlan: resumed: $want_taken of the 30 trials were taken from the journal $journal" stderr ||
        fail "the next run: $(cat stderr)"
    fi
    [ -e "$journal" ] && fail "the next run left its journal"
  fi
  cd "$work" || exit 1
  [ $failures -eq $failed_before ] && echo "ok $case"
done <<< "$cases"

[ $failures -eq 0 ] && echo "ok: every journal changed under its run ended as it should"
exit $((failures > 0))
