#!/usr/bin/env bash
# leak_check.sh <valgrind> <quorlan> <instance>: one complete run (30 trials,
# change period 1) under memcheck, in a scratch folder holding the instance
# under its base name. Fails on any leak (definite, indirect or possible),
# any invalid read, write or free, or a run that does not end normally.
set -euo pipefail
valgrind=$1
quorlan=$(realpath "$2")
instance=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
name=$(basename "$instance")
cp "$instance" "$name"

status=0
"$valgrind" --tool=memcheck --leak-check=full --show-leak-kinds=all \
  --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=99 \
  --log-file=memcheck.log "$quorlan" "$name" 0.1 1 0.02 > run.out || status=$?
cat memcheck.log
if [ "$status" -ne 0 ]; then
  echo "FAIL: status $status under memcheck (99: memcheck found errors)" >&2
  exit 1
fi
# The run really ran: 30 trials of 100 iterations and both logs.
[ "$(grep -c '^iteration: ' run.out)" -eq 3000 ] || { echo "FAIL: incomplete run" >&2; exit 1; }
for log in Performance Diversity; do
  [ -s "${log}_D_0.10_S_1_Evap_0.02_$name.txt" ] || { echo "FAIL: no $log log" >&2; exit 1; }
done
grep -q 'All heap blocks were freed' memcheck.log ||
  { echo "FAIL: heap blocks left at exit (see the summary above)" >&2; exit 1; }
echo "ok: no leak, no invalid access"
