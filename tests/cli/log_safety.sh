#!/usr/bin/env bash
# Whole runs of quorlan in hostile conditions: a file-size limit, a full file
# system, runs racing with the same arguments, closed or failing standard
# streams, a log removed during the run, a rollback record left by a killed
# run. Each case checks the exit status, the lines on standard error and the
# logs byte for byte: as they were before the run, or with the run's blocks
# whole.
#
#   log_safety.sh <quorlan> <plot_logs> <instance>
set -uo pipefail

quorlan=$(realpath "$1")
plot_logs=$(realpath "$2")
instance=$(realpath "$3")
args=(instance.tsp 0.1 1 0.02)
perf=Performance_D_0.10_S_1_Evap_0.02_instance.tsp.txt
div=Diversity_D_0.10_S_1_Evap_0.02_instance.tsp.txt

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL $case: $*"; failures=$((failures + 1)); }
pass() { echo "ok $case"; }

# A fresh run folder holding the instance and, with "old", earlier logs.
fresh() {
  run=$work/$1
  mkdir -p "$run"
  cp "$instance" "$run/instance.tsp"
  if [ "${2-}" = old ]; then
    cp "$old_perf" "$run/$perf"
    cp "$old_div" "$run/$div"
  fi
}

# The folder's files with their checksums.
snapshot() { (cd "$1" && find . -type f -exec sha256sum {} + | sort -k2); }

# Whether `file` holds exactly `before` followed by `count` copies of `block`.
holds() {
  local file=$1 before=$2 block=$3 count=$4 expected
  expected=$(mktemp)
  cat "$before" > "$expected"
  for ((i = 0; i < count; i++)); do cat "$block" >> "$expected"; done
  cmp -s "$file" "$expected"
  local same=$?
  rm -f "$expected"
  return $same
}

lines() { wc -l < "$1"; }

# Standard error without the journal's lines: a run that cannot write its
# journal (the same limit) or finds it held by a run beside it says so and
# goes on, with the same results and status.
drop_journal_lines() {
  grep -Ev "^quorlan: (cannot write the journal .*; (it held no trial yet and is removed; the run goes on without one and cannot be resumed if stopped|it keeps the [0-9]+ trials already in it, and this run adds no more)|another run with these arguments holds the journal .*; this run keeps none and cannot be resumed if stopped)$" "$1" > "$1.rest"
  mv "$1.rest" "$1"
}

# Earlier logs: 4000 bytes of performance log, a small diversity log.
old_perf=$work/old_perf
old_div=$work/old_div
{ printf 'an earlier run\n'; for ((i = 0; i < 663; i++)); do printf '17.00\n'; done
  printf 'Mean 17.0\t '; } > "$old_perf"
printf 'an earlier run\n0.50\nMean 0.500000\t \tStd Dev 0.000000 ' > "$old_div"

# The blocks one run appends, from a run in an empty folder.
case=reference
fresh reference
(cd "$run" && "$quorlan" "${args[@]}" > stdout 2> stderr) || fail "the reference run failed"
perf_block=$run/$perf
div_block=$run/$div
console=$run/stdout
empty=$work/empty
: > "$empty"

# --- a file-size limit, with its signal at the default action and ignored
for disposition in default ignored; do
  case="file-size limit, signal $disposition"
  fresh "limit_$disposition" old
  before=$(snapshot "$run")
  (
    cd "$run" || exit 99
    ulimit -f 4  # 4 KiB: the earlier performance log and no block
    [ "$disposition" = ignored ] && trap '' XFSZ
    exec "$quorlan" "${args[@]}" > /dev/null 2> "$work/stderr"
  )
  status=$?
  drop_journal_lines "$work/stderr"
  if [ "$status" -ne 1 ]; then
    fail "exit status $status, expected 1"
  elif [ "$(lines "$work/stderr")" -ne 1 ] ||
    ! grep -Eq "^quorlan: cannot append to log file $perf: File too large; the logs are as they were before this run$" "$work/stderr"; then
    fail "standard error: $(cat "$work/stderr")"
  elif [ "$(snapshot "$run")" != "$before" ]; then
    fail "the logs changed"
  else
    pass
  fi
done

# --- a full file system (a small tmpfs; needs the right to mount one)
case="full file system"
fresh full
mkdir "$run/disk"
if mount -t tmpfs -o size=64k tmpfs "$run/disk" 2> /dev/null; then
  cp "$run/instance.tsp" "$run/disk/"
  cp "$old_perf" "$run/disk/$perf"
  cp "$old_div" "$run/disk/$div"
  # Every page taken but two, for the rollback records; the performance
  # block needs the page after the earlier log's.
  head -c $((11 * 4096)) /dev/zero > "$run/disk/filler"
  before=$(snapshot "$run/disk")
  (cd "$run/disk" && exec "$quorlan" "${args[@]}" > /dev/null 2> "$work/stderr")
  status=$?
  drop_journal_lines "$work/stderr"
  # The journal keeps the trials it could take (the resume tests check it):
  # the run is resumed once there is room.
  rm -f "$run/disk"/*.journal
  if [ "$status" -ne 1 ] ||
    ! grep -Eq "^quorlan: cannot (append to log file $perf|write the rollback record $perf.rollback): No space left on device; the logs are as they were before this run$" "$work/stderr"; then
    fail "exit status $status, standard error: $(cat "$work/stderr")"
  elif [ "$(snapshot "$run/disk")" != "$before" ]; then
    fail "the logs changed"
  else
    pass
  fi
  umount "$run/disk"
else
  echo "skip $case: cannot mount a tmpfs here"
fi

# --- runs with the same arguments, started together
case="14 runs at once"
fresh parallel old
pids=()
for i in $(seq 14); do
  (cd "$run" && exec "$quorlan" "${args[@]}" > /dev/null 2> "$work/stderr_$i") &
  pids+=($!)
done
statuses=0
for pid in "${pids[@]}"; do wait "$pid" || statuses=$((statuses + 1)); done
for i in $(seq 14); do drop_journal_lines "$work/stderr_$i"; done
# A run that waits for another's lock says so, in one line, and nothing else.
others=$(cat "$work"/stderr_* | grep -v "^quorlan: another run holds the lock on $perf; waiting until it has appended its results$")
if [ "$statuses" -ne 0 ] || [ -n "$others" ] || [ "$(cat "$work"/stderr_* | wc -l)" -gt 13 ]; then
  fail "$statuses runs failed: $(cat "$work"/stderr_*)"
elif ! holds "$run/$perf" "$old_perf" "$perf_block" 14 || ! holds "$run/$div" "$old_div" "$div_block" 14; then
  fail "the logs do not hold 14 whole blocks after the earlier run"
elif ls "$run" | grep -q rollback; then
  fail "a rollback record was left behind"
else
  pass
fi

# --- closed standard streams
case="standard output closed"
fresh closed_stdout old
(cd "$run" && exec "$quorlan" "${args[@]}" >&- 2> "$work/stderr")
status=$?
if [ "$status" -ne 0 ] || [ -s "$work/stderr" ]; then
  fail "exit status $status, standard error: $(cat "$work/stderr")"
elif ! holds "$run/$perf" "$old_perf" "$perf_block" 1 || ! holds "$run/$div" "$old_div" "$div_block" 1; then
  fail "the logs do not hold the earlier run and one whole block"
else
  pass
fi

case="standard error closed, a refused run"
fresh closed_stderr old
before=$(snapshot "$run")
(cd "$run" && exec "$quorlan" instance.tsp 0.1 1 0.024 > "$work/stdout" 2>&-)
status=$?
if [ "$status" -ne 2 ] || [ -s "$work/stdout" ] || [ "$(snapshot "$run")" != "$before" ]; then
  fail "exit status $status, or the folder changed"
else
  pass
fi

case="all three standard streams closed"
fresh closed_all
(cd "$run" && exec "$quorlan" "${args[@]}" <&- >&- 2>&-)
status=$?
if [ "$status" -ne 0 ] || ! holds "$run/$perf" "$empty" "$perf_block" 1 || ! holds "$run/$div" "$empty" "$div_block" 1; then
  fail "exit status $status, or the logs are not one whole block each"
else
  pass
fi

case="standard output fails"
fresh full_stdout old
(cd "$run" && exec "$quorlan" "${args[@]}" > /dev/full 2> "$work/stderr")
status=$?
if [ "$status" -ne 3 ] || [ "$(lines "$work/stderr")" -ne 1 ] ||
  ! grep -q "^quorlan: standard output: a write failed, the console output is incomplete (the logs are written)$" "$work/stderr"; then
  fail "exit status $status, standard error: $(cat "$work/stderr")"
elif ! holds "$run/$perf" "$old_perf" "$perf_block" 1 || ! holds "$run/$div" "$old_div" "$div_block" 1; then
  fail "the logs do not hold the earlier run and one whole block"
else
  pass
fi

# --- a log removed while the run goes on: the block goes to a new log
case="log removed during the run"
fresh removed old
(cd "$run" && exec "$quorlan" "${args[@]}" > "$work/stdout" 2> "$work/stderr") &
pid=$!
while [ ! -s "$work/stdout" ]; do sleep 0.01; done
rm "$run/$perf"
wait "$pid"
status=$?
if [ "$status" -ne 0 ] || ! holds "$run/$perf" "$empty" "$perf_block" 1 || ! holds "$run/$div" "$old_div" "$div_block" 1; then
  fail "exit status $status, or the block did not reach the log's new file"
else
  pass
fi

# --- a rollback record left by a killed run: plot_logs refuses the log, the
# next run rolls it back before appending its own block
case="rollback record left behind"
fresh record old
old_perf_length=$(stat -c %s "$run/$perf")
old_div_length=$(stat -c %s "$run/$div")
head -c 1000 "$perf_block" >> "$run/$perf"
record=$(printf 'quorlan rollback record\n%s %s %s\n%s %s %s\nend\n' \
  "$old_perf_length" "${#perf}" "$perf" "$old_div_length" "${#div}" "$div")
printf '%s\n' "$record" > "$run/$perf.rollback"
printf '%s\n' "$record" > "$run/$div.rollback"
(cd "$run" && "$plot_logs" --check "$perf" > "$work/stdout" 2> "$work/stderr")
plot_status=$?
(cd "$run" && exec "$quorlan" "${args[@]}" > /dev/null 2> "$work/run_stderr")
status=$?
if [ "$plot_status" -ne 2 ] || [ "$(lines "$work/stderr")" -ne 1 ] ||
  ! grep -q "a run was stopped while appending to it" "$work/stderr"; then
  fail "plot_logs: status $plot_status, $(cat "$work/stderr")"
elif [ "$status" -ne 0 ] || [ "$(lines "$work/run_stderr")" -ne 1 ] ||
  ! grep -q "^quorlan: an earlier run was stopped while appending; $perf and $div are cut back" "$work/run_stderr"; then
  fail "exit status $status, standard error: $(cat "$work/run_stderr")"
elif ! holds "$run/$perf" "$old_perf" "$perf_block" 1 || ! holds "$run/$div" "$old_div" "$div_block" 1 ||
  [ -e "$run/$perf.rollback" ] || [ -e "$run/$div.rollback" ]; then
  fail "the logs do not hold the earlier run and one whole block, or a record stayed"
else
  pass
fi

# --- a run stopped by a signal before its end leaves the logs as they were
# (and its journal, for the same command to resume)
case="stopped by SIGTERM during the trials"
fresh terminated old
before=$(snapshot "$run")
(cd "$run" && exec "$quorlan" "${args[@]}" > "$work/stdout" 2> /dev/null) &
pid=$!
while [ ! -s "$work/stdout" ]; do sleep 0.01; done
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
rm -f "$run"/*.journal
if [ "$status" -ne 4 ]; then fail "exit status $status, expected 4"
elif [ "$(snapshot "$run")" != "$before" ]; then fail "the folder changed"; else pass; fi

echo "log safety: $failures failed"
[ "$failures" -eq 0 ]
