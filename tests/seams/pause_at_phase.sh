#!/usr/bin/env bash
# The test build of the program pauses at the phase asked for, and the
# signal sent there acts then: killed once the trials are done, the run
# leaves no log behind; continued, it ends as a plain run does.
#   pause_at_phase.sh <quorlan_paused> <instance>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/lib.sh"
program=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$2" eil51.tsp
failures=0

start_paused trials_done "$work/note" env QUORLAN_THREADS=2 "$program" eil51.tsp 0.1 1 0.02 > /dev/null
wait_paused "$work/note" trials_done || failures=$((failures + 1))
resume_with KILL
wait_status
[ "$status" -eq 137 ] || { echo "FAIL: killed at trials_done ended with $status"; failures=$((failures + 1)); }
[ -z "$(ls Performance_* Diversity_* 2>/dev/null)" ] || { echo "FAIL: a log was left by a run killed before its append"; failures=$((failures + 1)); }

start_paused trials_done "$work/note" env QUORLAN_THREADS=2 "$program" eil51.tsp 0.1 1 0.02 > /dev/null
wait_paused "$work/note" trials_done || failures=$((failures + 1))
kill -s CONT "$pid"
wait_status
[ "$status" -eq 0 ] || { echo "FAIL: continued at trials_done ended with $status"; failures=$((failures + 1)); }
[ -s Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.txt ] || { echo "FAIL: no log after a continued run"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "ok: the run pauses at a phase and the signal sent there acts"
exit $((failures > 0))
