#!/usr/bin/env bash
# Runs every case of a whole-run table (whole_run_cases.tsv): quorlan, or
# quorlan_paused stopped at a phase and sent a signal there, in a fresh
# folder holding the instance and the logs of an earlier run. A case passes
# when the status, standard error, the logs and the trace are as the row
# says, and no rollback record or temporary file of the run is left.
#
#   whole_run.sh <quorlan> <quorlan_paused> <cases.tsv> <eil51.tsp> [case name]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../seams/lib.sh"

quorlan=$(realpath "$1")
paused=$(realpath "$2")
cases=$3
eil51=$(realpath "$4")
only=${5:-}
args=(instance.tsp 0.1 1 0.02)
perf=Performance_D_0.10_S_1_Evap_0.02_instance.tsp.txt
div=Diversity_D_0.10_S_1_Evap_0.02_instance.tsp.txt

work=$(mktemp -d)
helpers=() mounts=()
# Holds an exclusive lock on the file until killed: the locking process is
# the one killed (no child goes on holding the lock), and it keeps none of
# the test's output open, so that ctest does not wait for it.
hold_lock() { (exec 9>> "$1" && flock 9 && exec sleep 300) > /dev/null 2>&1 < /dev/null & }
cleanup() {
  for p in "${helpers[@]}"; do kill "$p" 2>/dev/null; done
  for m in "${mounts[@]}"; do umount "$m"; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0 passed=0

# The block one plain run appends to each log, and an earlier trace.
mkdir "$work/reference"
cp "$eil51" "$work/reference/instance.tsp"
(cd "$work/reference" && QUORLAN_THREADS=2 QUORLAN_TRACE=trace.csv "$quorlan" "${args[@]}" > /dev/null) ||
  { echo "FAIL: the reference run failed"; exit 1; }
perf_block=$work/reference/$perf
div_block=$work/reference/$div
earlier_trace=$work/reference/trace.csv
printf 'an earlier run\n17.00\nMean 17.000000\t \tStd Dev 0.000000\t ' > "$work/old_perf"
printf 'an earlier run\n0.50\nMean 0.500000\t \tStd Dev 0.000000 ' > "$work/old_div"

fail() { echo "FAIL $name: $*"; failures=$((failures + 1)); }

# The trace and its companion in a folder: their checksums, or "absent".
trace_state() {
  local f
  for f in "$1/trace.csv" "$1/trace.csv-metadata.json"; do
    if [ -e "$f" ]; then sha256sum < "$f"; else echo absent; fi
  done
}

while IFS=$'\t' read -r -u 3 name setup environment limit stdout phase signal want_status want_stderr want_logs want_trace; do
  case $name in '' | '#'*) continue ;; esac
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  run=$work/$name
  # A sanitizer's runtime needs room of its own: its shadow memory does not
  # fit a small address space, and its checks open files of their own.
  if [[ $limit == --as=* || $limit == --nofile=* ]] && grep -qaE '__asan_|__tsan_' "$quorlan"; then
    echo "skip $name: a sanitized build needs more room than the limit $limit leaves"
    continue
  fi
  mkdir "$run"
  if [[ ,$setup, == *,disk:* ]]; then
    size=${setup#*disk:}
    size=${size%%,*}
    if ! mount -t tmpfs -o "size=$size" tmpfs "$run" 2> /dev/null; then
      echo "skip $name: cannot mount a tmpfs here"
      continue
    fi
    mounts+=("$run")
  fi
  cp "$eil51" "$run/instance.tsp"
  cp "$work/old_perf" "$run/$perf"
  cp "$work/old_div" "$run/$div"
  env_words=(QUORLAN_THREADS=2)
  [ "$environment" != - ] && read -r -a more <<< "$environment" && env_words+=("${more[@]}")
  live=() holder=""
  IFS=',' read -r -a steps <<< "$setup"
  for step in "${steps[@]}"; do
    case $step in
      none | disk:*) ;;
      trace:*)
        cp "$earlier_trace" "$run/${step#trace:}"
        cp "$earlier_trace-metadata.json" "$run/${step#trace:}-metadata.json" ;;
      shifted:*)
        awk -v offset="${step#shifted:}" '/^[0-9]+ / && NF == 3 { printf "%s %d %d\n", $1, $2 + offset, $3 + offset; next } { print }' \
          "$eil51" > "$run/instance.tsp" ;;
      fifo)
        rm "$run/instance.tsp"
        mkfifo "$run/instance.tsp"
        (cat "$eil51" > "$run/instance.tsp") &
        helpers+=($!) ;;
      stale:*) printf 'trial,iteration\n1,1\n' > "$run/${step#stale:}" ;;
      live:*)
        live+=("${step#live:}")
        printf 'trial,iteration\n' > "$run/${step#live:}"
        hold_lock "$run/${step#live:}"
        holder=$!
        helpers+=($holder) ;;
      lock:*)
        hold_lock "$run/${step#lock:}"
        holder=$!
        helpers+=($holder) ;;
      *) echo "bad setup '$step' in case $name"; exit 2 ;;
    esac
  done
  sleep 0.1  # the lock holders have their locks
  trace_before=$(trace_state "$run")

  command=(env "${env_words[@]}")
  [ "$limit" != - ] && command=(prlimit "$limit" "${command[@]}")
  command=(bash "$here/only_standard_streams.sh" "${command[@]}")
  case $stdout in
    file) out="$work/$name.stdout" ;;
    null) out=/dev/null ;;
    pipe) out=pipe ;;
  esac
  cd "$run" || exit 2
  if [ "$phase" = - ]; then
    if [ "$out" = pipe ]; then
      "${command[@]}" "$quorlan" "${args[@]}" 2> "$work/$name.stderr" | head -c 100 > /dev/null
      status=${PIPESTATUS[0]}
    else
      "${command[@]}" "$quorlan" "${args[@]}" > "$out" 2> "$work/$name.stderr"
      status=$?
    fi
  else
    start_paused "$phase" "$work/$name.note" "${command[@]}" "$paused" "${args[@]}" > "$out" 2> "$work/$name.stderr"
    if wait_paused "$work/$name.note" "$phase"; then
      resume_with "$signal"
    fi
    [ -n "$holder" ] && kill "$holder" 2>/dev/null
    wait_status
  fi
  cd "$work" || exit 2
  [ -n "$holder" ] && kill "$holder" 2>/dev/null

  errors=$failures
  [ "$status" -eq "$want_status" ] || fail "exit status $status, expected $want_status"
  # A journal that the same limits keep from being written costs only the
  # resume, with one line of its own: these rows are about the rest.
  grep -Ev '^quorlan: cannot write the journal [^ ]+ \(.*\); (it held no trial yet and is removed; the run goes on without one and cannot be resumed if stopped|it keeps the [0-9]+ trials already in it, and this run adds no more)$' \
    "$work/$name.stderr" > "$work/$name.stderr.rest" || true
  joined=$(awk 'NR > 1 { printf " // " } { printf "%s", $0 }' "$work/$name.stderr.rest")
  [[ $joined =~ $want_stderr ]] || fail "standard error: '$joined' does not match /$want_stderr/"
  case $want_logs in
    appended)
      cmp -s "$run/$perf" <(cat "$work/old_perf" "$perf_block") && cmp -s "$run/$div" <(cat "$work/old_div" "$div_block") ||
        fail "the logs do not hold the earlier run and one plain block" ;;
    grown)
      [ "$(head -c "$(stat -c %s "$work/old_perf")" "$run/$perf" | sha256sum)" = "$(sha256sum < "$work/old_perf")" ] &&
        [ "$(stat -c %s "$run/$perf")" -gt "$(stat -c %s "$work/old_perf")" ] || fail "the performance log did not grow" ;;
    unchanged)
      cmp -s "$run/$perf" "$work/old_perf" && cmp -s "$run/$div" "$work/old_div" || fail "the logs changed" ;;
  esac
  case $want_trace in
    written)
      [ "$(head -n 1 "$run/trace.csv")" = "$(head -n 1 "$earlier_trace")" ] &&
        [ "$(grep -c '^[0-9]' "$run/trace.csv")" -eq 3000 ] &&
        grep -q '"generator": "quorlan"' "$run/trace.csv-metadata.json" || fail "no whole trace and companion" ;;
    unchanged)
      [ "$(trace_state "$run")" = "$trace_before" ] || fail "the trace or its companion changed" ;;
  esac
  leftovers=$(cd "$run" && ls -A | grep -E '\.rollback$|\.partial-' | grep -vxF -f <(printf '%s\n' "${live[@]}" .) )
  if [ "$signal" = KILL ]; then
    # Killed inside the append, the trace half written: the append's two
    # records and the trace's temporary stay, with the journal. The same
    # command takes the block out again and ends the run from the journal,
    # its trace too: one block, and no record or temporary left.
    [ "$(echo "$leftovers" | grep -c '\.rollback$')" -eq 2 ] && [ "$(echo "$leftovers" | grep -c '\.partial-')" -eq 1 ] ||
      fail "a run killed while writing the trace leaves the append's records and its temporary, found: $leftovers"
    (cd "$run" && env "${env_words[@]}" "$paused" "${args[@]}" > /dev/null 2> "$work/$name.again")
    again=$?
    [ "$again" -eq 0 ] && grep -q '^quorlan: an earlier run was stopped while appending' "$work/$name.again" &&
      grep -q '^quorlan: resumed: 30 of the 30 trials were taken' "$work/$name.again" ||
      fail "the same command again: status $again, $(cat "$work/$name.again")"
    cmp -s "$run/$perf" <(cat "$work/old_perf" "$perf_block") && cmp -s "$run/$div" <(cat "$work/old_div" "$div_block") ||
      fail "the same command again: the logs do not hold the earlier run and one plain block"
    [ "$(grep -c '^[0-9]' "$run/trace.csv")" -eq 3000 ] || fail "the same command again: no whole trace"
    [ -z "$(cd "$run" && ls -A | grep -E '\.rollback$|\.partial-|\.journal$')" ] ||
      fail "the same command again left: $(ls -A "$run")"
  else
    [ -z "$leftovers" ] || fail "left behind: $leftovers"
  fi
  for l in "${live[@]}"; do [ -e "$run/$l" ] || fail "the temporary $l of a running writer was removed"; done
  if [ "$failures" -eq "$errors" ]; then
    passed=$((passed + 1))
  fi
done 3< "$cases"

echo "whole runs: $passed passed, $failures failed"
[ $((passed + failures)) -gt 0 ] && [ "$failures" -eq 0 ]
