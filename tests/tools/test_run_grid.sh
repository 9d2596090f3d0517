#!/usr/bin/env bash
# run_grid: a real grid (two instances x two change degrees, change period 1)
# is interrupted, resumed and checked log by log; failing experiments and
# wrong grids are reported.
#
#   test_run_grid.sh QUORLAN SOURCE-DIR

set -u
quorlan=$(readlink -f "$1")
source_dir=$(readlink -f "$2")
run_grid=$source_dir/tools/run_grid
data=$source_dir/data

if ! parallel --version 2>/dev/null | head -n 1 | grep -q '^GNU parallel'; then
  echo "SKIP: GNU parallel is not installed (tools/install_dependencies installs it)"
  exit 77
fi

tmp=$(mktemp -d)
grid_pid=
cleanup() {
  [[ -n $grid_pid ]] && kill -KILL $(ps -o pid= -s "$grid_pid") 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# check_log FILE KIND: exactly one run of change period 1 (100 iterations),
# in the layout the program writes, ending without an end of line.
check_log() {
  local file=$1 kind=$2 closing last
  number='[0-9]+\.[0-9][0-9][0-9][0-9][0-9][0-9]'
  if [[ $kind == performance ]]; then
    closing="^Mean $number"$'\t \t'"Std Dev $number"$'\t $'
  else
    closing="^Mean $number"$'\t \t'"Std Dev $number"' $'
  fi
  [[ -f $file ]] || { echo "missing $file"; return 1; }
  [[ $(tail -c 1 "$file" | od -An -c) != *'\n'* ]] || { echo "$file ends with an end of line"; return 1; }
  last=$(tail -n 1 "$file")
  [[ $last =~ $closing ]] || { echo "$file: not the closing fields: '$last'"; return 1; }
  awk -v n=100 -v positive=$([[ $kind == performance ]] && echo 1 || echo 0) '
    function bad(what) { printf "%s:%d: %s: %s\n", FILENAME, FNR, what, $0; failed = 1; exit 1 }
    function average() { return $0 ~ /^[0-9]+\.[0-9][0-9]$/ && (!positive || $0 + 0 > 0) }
    NR <= n        { if (!average()) bad("not an iteration average"); next }
    NR == n + 1    { if ($0 != "") bad("not the blank line"); next }
    NR == n + 2    { if ($0 != "Statistical results") bad("not the heading"); next }
    NR <= n + 32   { if (!average()) bad("not a trial average"); next }
    NR == n + 33   { next }
                   { bad("a line too many (a second run?)") }
    END { if (!failed && NR != n + 33) { printf "%s: %d lines, not %d\n", FILENAME, NR, n + 33; exit 1 } }
  ' "$file"
}

# log_name Performance|Diversity EXPERIMENT: the log the program writes for
# one of the experiments below.
log_name() {
  local instance=${2%%_D_*} degree
  degree=$([[ $2 == *_D_0.10_* ]] && echo 0.10 || echo 0.50)
  echo "$1_D_${degree}_S_1_Evap_0.02_$instance.txt"
}

grid=(-i "$data/eil51.tsp,$data/berlin52.tsp" -d 0.1,0.5 -s 1 -e 0.02
      -p "$quorlan" -o "$tmp/runs" -j 2 --no-progress)
names=(eil51.tsp_D_0.10_S_1_Evap_0.02 eil51.tsp_D_0.50_S_1_Evap_0.02
       berlin52.tsp_D_0.10_S_1_Evap_0.02 berlin52.tsp_D_0.50_S_1_Evap_0.02)

# session_processes: what is left of the interrupted grid, jobs included
# (GNU parallel gives every job a process group of its own).
session_processes() { ps -o pid= -s "$grid_pid" | tr -d ' '; }

# --- interrupted as with Ctrl-C once the first experiment is done
setsid "$run_grid" "${grid[@]}" >"$tmp/first.out" 2>&1 &
grid_pid=$!
for ((i = 0; i < 1200; i++)); do
  done_files=("$tmp"/runs/*/DONE)
  [[ -e ${done_files[0]-} ]] && break
  kill -0 "$grid_pid" 2>/dev/null || break
  sleep 0.1
done
kill -INT -- "-$grid_pid" 2>/dev/null
for ((i = 0; i < 300; i++)); do
  [[ -z $(session_processes) ]] && break
  sleep 0.1
done
if [[ -n $(session_processes) ]]; then
  fail "the interrupted grid left processes running: $(ps -o pid,args -s "$grid_pid")"
  kill -KILL $(session_processes) 2>/dev/null
fi
grid_pid=

complete=() incomplete=()
for name in "${names[@]}"; do
  if [[ -e $tmp/runs/$name/DONE ]]; then complete+=("$name"); else incomplete+=("$name"); fi
done
if ((${#complete[@]} == 0 || ${#incomplete[@]} == 0)); then
  fail "the interruption should leave some experiments complete and some not:" \
       "complete ${complete[*]-none}; output: $(cat "$tmp/first.out")"
  exit 1
fi
pass "interrupted with ${#complete[@]} of 4 experiments complete"
# As if the program had been stopped while writing its logs: a resumed
# experiment must start over, not append to what is there.
stale=$tmp/runs/${incomplete[0]}
mkdir -p "$stale"
printf '500.00\n501.00\n' >>"$stale/$(log_name Performance "${incomplete[0]}")"
# Another experiment's logs in that folder are not its own: they stay.
foreign=("$stale/Performance_D_0.90_S_1_Evap_0.02_eil51.tsp.txt" "$stale/Diversity_D_0.10_S_7_Evap_0.02_other.tsp.txt")
for file in "${foreign[@]}"; do echo "another experiment's log" >"$file"; done
for name in "${complete[@]}"; do
  stat -c '%n %i %s %Y' "$tmp/runs/$name"/* >>"$tmp/complete.before"
done
# Experiments stopped with finished trials kept in their journal.
journalled=()
for name in "${incomplete[@]}"; do
  cat "$tmp/runs/$name"/*.journal 2>/dev/null | grep -aq '^record ' && journalled+=("$name")
done

# --- resumed: only the others run, and every log holds exactly one run
"$run_grid" "${grid[@]}" >"$tmp/second.out" 2>&1
status=$?
((status == 0)) && pass "resumed grid exits 0" || fail "resumed grid exit status $status: $(cat "$tmp/second.out")"
for name in "${complete[@]}"; do
  stat -c '%n %i %s %Y' "$tmp/runs/$name"/* >>"$tmp/complete.after"
done
cmp -s "$tmp/complete.before" "$tmp/complete.after" &&
  pass "experiments complete before the interruption were left alone" ||
  fail "complete experiments were touched: $(diff "$tmp/complete.before" "$tmp/complete.after")"
for name in "${incomplete[@]}"; do
  grep -q "^$name: done in" "$tmp/second.out" || fail "$name was not run on resuming: $(cat "$tmp/second.out")"
done
for file in "${foreign[@]}"; do
  [[ $(cat "$file" 2>/dev/null) == "another experiment's log" ]] &&
    pass "another experiment's log beside a resumed one is left alone: ${file##*/}" ||
    fail "another experiment's log was removed or changed: $file"
  rm -f "$file"
done
joblog=("$tmp"/runs/joblog-*)
runs_per_job=$(awk -F '\t' 'NR > 1 && $7 == 0 { n[$1]++ } END { for (s = 1; s <= 4; s++) printf "%d", n[s] }' "${joblog[0]}")
[[ $runs_per_job == 1111 ]] && pass "the job log has each experiment once, successful" ||
  fail "successful runs per job in the job log: $runs_per_job, not 1111"

for name in "${names[@]}"; do
  dir=$tmp/runs/$name
  instance=${name%%_D_*}
  performance=$(log_name Performance "$name") diversity=$(log_name Diversity "$name")
  logs=("$dir"/*_D_*.txt)
  [[ ${logs[*]} == "$dir/$diversity $dir/$performance" ]] ||
    fail "$name: logs ${logs[*]}, not $diversity and $performance"
  [[ -e $dir/DONE ]] || fail "$name: no DONE"
  cmp -s "$dir/$instance" "$data/$instance" || fail "$name: its copy of $instance differs"
  if message=$(check_log "$dir/$performance" performance) &&
     message=$(check_log "$dir/$diversity" diversity); then
    pass "$name: both logs hold one complete run"
  else
    fail "$name: $message"
  fi
done
# Those resumed from their journal, to the logs of a run never stopped.
for name in "${journalled[@]}"; do
  instance=${name%%_D_*}
  degree=$([[ $name == *_D_0.10_* ]] && echo 0.10 || echo 0.50)
  mkdir "$tmp/reference_$name"
  cp "$data/$instance" "$tmp/reference_$name/"
  (cd "$tmp/reference_$name" && "$quorlan" "$instance" "$degree" 1 0.02 >/dev/null)
  grep -q "^quorlan: resumed: [0-9]* of the 30 trials were taken from the journal" "$tmp/runs/$name/console.log" &&
    cmp -s "$tmp/runs/$name/$(log_name Performance "$name")" "$tmp/reference_$name/$(log_name Performance "$name")" &&
    cmp -s "$tmp/runs/$name/$(log_name Diversity "$name")" "$tmp/reference_$name/$(log_name Diversity "$name")" &&
    pass "$name: resumed from its journal to the logs of a run never stopped" ||
    fail "$name: not resumed from its journal to the uninterrupted run's logs: $(cat "$tmp/runs/$name/console.log")"
done
((${#journalled[@]} > 0)) || echo "note: the interruption left no experiment with finished trials kept"
same=$(md5sum "$tmp"/runs/*/Performance_* | cut -d ' ' -f 1 | sort -u | wc -l)
((same == 4)) || fail "the four experiments should give four different performance logs, not $same"

# --- once complete, running it again changes nothing
find "$tmp/runs" -type f ! -name '.lock' -printf '%p %s %T@\n' | sort >"$tmp/all.before"
"$run_grid" "${grid[@]}" >"$tmp/third.out" 2>&1
status=$?
find "$tmp/runs" -type f ! -name '.lock' -printf '%p %s %T@\n' | sort >"$tmp/all.after"
if ((status == 0)) && grep -q "all 4 experiments complete" "$tmp/third.out" &&
   cmp -s "$tmp/all.before" "$tmp/all.after"; then
  pass "a complete grid runs nothing"
else
  fail "a complete grid run again: status $status, $(cat "$tmp/third.out"), $(diff "$tmp/all.before" "$tmp/all.after")"
fi

# --- folders named the older way, from the values as typed, are adopted:
# the complete one is renamed and not run again, an incomplete alias of the
# same setting is left as it is; a task adopts its own experiment.
printf '#!/bin/sh\necho "ran"\nexit 1\n' >"$tmp/must-not-run"
chmod +x "$tmp/must-not-run"
mkdir -p "$tmp/adopt"
cp -a "$tmp/runs/eil51.tsp_D_0.10_S_1_Evap_0.02" "$tmp/adopt/eil51.tsp_D_0.1_S_1_Evap_0.02"
mkdir "$tmp/adopt/eil51.tsp_D_.1_S_1_Evap_0.02"
cp -a "$tmp/runs/eil51.tsp_D_0.50_S_1_Evap_0.02" "$tmp/adopt/eil51.tsp_D_0.5_S_01_Evap_0.020"
"$run_grid" -i "$data/eil51.tsp" -d 0.10 -s 1 -e 0.02 -p "$tmp/must-not-run" -o "$tmp/adopt" \
  --no-progress >"$tmp/adopt.out" 2>&1
status=$?
task_output=$("$run_grid" -i "$data/eil51.tsp" -d 0.5 -s 1 -e 0.02 -p "$tmp/must-not-run" -o "$tmp/adopt" \
  --task 1 2>&1)
task_status=$?
folders=$(cd "$tmp/adopt" && ls -d eil51*)
if ((status == 0 && task_status == 0)) &&
   [[ $folders == $'eil51.tsp_D_.1_S_1_Evap_0.02\neil51.tsp_D_0.10_S_1_Evap_0.02\neil51.tsp_D_0.50_S_1_Evap_0.02' ]] &&
   grep -q "eil51.tsp_D_0.1_S_1_Evap_0.02 is now $tmp/adopt/eil51.tsp_D_0.10_S_1_Evap_0.02" "$tmp/adopt.out" &&
   [[ $task_output == *"eil51.tsp_D_0.50_S_1_Evap_0.02: complete, skipped"* ]]; then
  pass "folders named the older way are adopted, not run again"
else
  fail "adoption: status $status/$task_status, folders $folders, $(cat "$tmp/adopt.out") $task_output"
fi

# --- through GNU parallel's remote logins: a stand-in for ssh runs the job
# here, as a host sharing this file system would
cat >"$tmp/ssh" <<'EOF'
#!/bin/sh
while [ "${1#-}" != "$1" ]; do shift; done
echo "$1" >>"${0%/*}/ssh.hosts"
shift
[ "$1" = "--" ] && shift
# a login sets SHELL, and parallel's remote worker starts the job with it;
# CI may run without one
SHELL=${SHELL:-/bin/sh} exec sh -c "$*"
EOF
chmod +x "$tmp/ssh"
"$run_grid" -i "$data/eil51.tsp" -d 0.1 -s 1 -e 0.02 -p "$quorlan" -o "$tmp/remote" --no-progress \
  -- --ssh "$tmp/ssh" --sshlogin 1/node1 >"$tmp/remote.out" 2>&1
status=$?
message=$(check_log "$tmp/remote/${names[0]}/$(log_name Performance "${names[0]}")" performance)
if ((status == 0)) && [[ -z $message && $(cat "$tmp/ssh.hosts" 2>/dev/null) == node1 ]]; then
  pass "an experiment run through a remote login"
else
  fail "remote login: status $status, hosts '$(cat "$tmp/ssh.hosts" 2>/dev/null)', $message $(cat "$tmp/remote.out")"
fi

# --- experiments that fail are not complete, with the program's message
printf 'NAME: bad\nDIMENSION: many\nEDGE_WEIGHT_TYPE: EUC_2D\nNODE_COORD_SECTION\nEOF\n' >"$tmp/dimension.tsp"
printf 'NAME: empty\nEOF\n' >"$tmp/empty.tsp"
"$run_grid" -i "$tmp/dimension.tsp,$tmp/empty.tsp" -d 0.1 -s 1 -e 0.02 -p "$quorlan" \
  -o "$tmp/bad" --no-progress >"$tmp/bad.out" 2>&1
status=$?
for expected in "dimension.tsp_D_0.10_S_1_Evap_0.02: failed (quorlan exit status [02]): .*dimension.tsp:2: DIMENSION \"many\" does not begin with a whole number" \
                "empty.tsp_D_0.10_S_1_Evap_0.02: failed (quorlan exit status 2): .*empty.tsp: no DIMENSION line" \
                "2 of 2 experiments not complete"; do
  grep -q "$expected" "$tmp/bad.out" || fail "no '$expected' in: $(cat "$tmp/bad.out")"
done
if ((status == 1)) && [[ ! -e $tmp/bad/dimension.tsp_D_0.10_S_1_Evap_0.02/DONE &&
                         ! -e $tmp/bad/empty.tsp_D_0.10_S_1_Evap_0.02/DONE ]]; then
  pass "failed experiments are reported and left incomplete"
else
  fail "failed experiments: status $status (not 1), or a DONE was written"
fi

# An experiment whose journal another build kept, and whose trials this one
# does not repeat, waits on that journal: said so, and listed apart.
journal_line="quorlan: the journal Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.journal was kept by another build of the program (commit 0123456789ab), and this build does not repeat its trial 4 bit for bit; finish the run with that build, or, to discard it and start afresh (its finished trials are lost), remove it: rm Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.journal"
printf '#!/bin/sh\necho "%s" >&2\nexit 2\n' "$journal_line" >"$tmp/other-build"
chmod +x "$tmp/other-build"
output=$("$run_grid" -i "$data/eil51.tsp,$data/berlin52.tsp" -d 0.1 -s 1 -e 0.02 -p "$tmp/other-build" \
  -o "$tmp/other" --no-progress 2>&1)
status=$?
if ((status == 1)) &&
   [[ $output == *"eil51.tsp_D_0.10_S_1_Evap_0.02: waits on its journal, which another build of quorlan kept and this one does not repeat bit for bit: finish it with that build, or remove the journal to start afresh"* &&
      $output == *"2 of them wait on a journal that another build of quorlan kept, whose trials this build does not repeat bit for bit: finish them with that build, or remove the journal to start afresh: eil51.tsp_D_0.10_S_1_Evap_0.02 berlin52.tsp_D_0.10_S_1_Evap_0.02"* ]]; then
  pass "experiments that wait on a journal of another build are listed apart"
else
  fail "a journal of another build: status $status, output: $output"
fi

# A program that ends with status 0 without complete logs has not completed
# the experiment either (instance format errors were once documented so).
while IFS='|' read -r case stub; do
  printf '#!/bin/sh\n%s\nexit 0\n' "$stub" >"$tmp/stub"
  chmod +x "$tmp/stub"
  rm -rf "$tmp/stubbed"
  output=$("$run_grid" -i "$data/eil51.tsp" -d 0.1 -s 1 -e 0.02 -p "$tmp/stub" -o "$tmp/stubbed" --no-progress 2>&1)
  status=$?
  if ((status == 1)) && [[ ! -e $tmp/stubbed/eil51.tsp_D_0.10_S_1_Evap_0.02/DONE &&
                         $output == *"failed (quorlan exit status 0): $case"* ]]; then
    pass "status 0 is a failure with $case"
  else
    fail "status 0 with $case: status $status, output: $output"
  fi
done <<'EOF'
no logs|echo "no logs"
logs cut short|printf "500.00\n" >"Performance_D_0.10_S_1_Evap_0.02_$1.txt"; : >"Diversity_D_0.10_S_1_Evap_0.02_$1.txt"; echo "logs cut short"
diversity log empty|printf "Mean 1.000000\t \tStd Dev 0.000000\t " >"Performance_D_0.10_S_1_Evap_0.02_$1.txt"; : >"Diversity_D_0.10_S_1_Evap_0.02_$1.txt"; echo "diversity log empty"
EOF

# Experiments x threads stay within the cores: a grid smaller than the
# cores shares them out among its experiments, one as large gets one each,
# and --threads is passed on as it is.
printf '#!/bin/sh\necho "threads $QUORLAN_THREADS"\nexit 1\n' >"$tmp/threads"
chmod +x "$tmp/threads"
cores=$(nproc)
at_most_30() { if (($1 < 1)); then echo 1; elif (($1 > 30)); then echo 30; else echo "$1"; fi; }
while IFS='|' read -r case degrees options expected_threads; do
  eval "extra=($options)"
  rm -rf "$tmp/threaded"
  output=$("$run_grid" -i "$data/eil51.tsp" -d "$degrees" -s 1 -e 0.02 -p "$tmp/threads" \
             -o "$tmp/threaded" --no-progress "${extra[@]}" 2>&1)
  plural=s; ((expected_threads == 1)) && plural=
  if [[ $output == *", $expected_threads thread$plural each, "* &&
        $output == *"failed (quorlan exit status 1): threads $expected_threads "* ]]; then
    pass "threads per experiment: $case"
  else
    fail "threads per experiment, $case (expected $expected_threads): $output"
  fi
done <<EOF
two experiments share the cores|0.1,0.2||$(at_most_30 $((cores / 2)))
as many experiments as cores|$(seq "$cores" | awk '{ printf "%.2f\n", -$1 / 100 }' | paste -sd,)||1
one experiment at a time|0.1,0.2,0.3|-j 1|$(at_most_30 "$cores")
threads given|0.1|--threads 3|3
EOF
output=$("$run_grid" -i "$data/eil51.tsp" -d 0.1 -s 1 -e 0.02 --task 1 -t 2 -p "$tmp/threads" -o "$tmp/task-threads" 2>&1)
[[ $output == *"threads 2 "* ]] && pass "a task passes --threads on" || fail "task with --threads: $output"

# --- a stop signal to run_grid's own process alone stops GNU parallel and
# the experiments: status 4, one line, nothing left running, the finished
# trials kept in the journals, no experiment taken for complete
for signal in TERM HUP INT; do
  out=$tmp/signalled-$signal
  setsid "$run_grid" -i "$data/eil51.tsp" -d 0.1,0.2 -s 20 -e 0.02 -j 2 -t 1 -p "$quorlan" \
    -o "$out" --no-progress >"$out.out" 2>"$out.err" &
  grid_pid=$!
  for ((i = 0; i < 600; i++)); do
    grep -qs -- '-Run: 3-' "$out"/*/console.log && break
    sleep 0.1
  done
  kill -"$signal" "$grid_pid"
  wait "$grid_pid"
  status=$?
  for ((i = 0; i < 100; i++)); do [[ -z $(session_processes) ]] && break; sleep 0.1; done
  left=$(session_processes)
  [[ -n $left ]] && kill -KILL $left 2>/dev/null
  grid_pid=
  kept=$(cat "$out"/*/*.journal 2>/dev/null | grep -ac '^record ')
  if ((status == 4)) && [[ -z $left && $(tail -n 1 "$out.err") == "run_grid: stopped by SIG$signal; GNU parallel and the experiments it ran are stopped, and keep their finished trials; run the same command again to resume" ]] &&
     ((kept > 0)) && ! compgen -G "$out/*/DONE" >/dev/null; then
    pass "SIG$signal to run_grid stops GNU parallel and the experiments, which keep $kept trials"
  else
    fail "SIG$signal to run_grid: status $status, left running '$left', $kept trials kept, stderr: $(cat "$out.err")"
  fi
done

# --- grid files and wrong grids (nothing is run: --list)
cat >"$tmp/grid.txt" <<EOF
# a comment, then the grid
instances: $data/eil51.tsp   $data/berlin52.tsp
degrees: 0.1, 0.5   # two degrees
periods: 1 10
evaporations: 0.02
EOF
listed=$("$run_grid" "$tmp/grid.txt" --list)
expected=$'1\teil51.tsp_D_0.10_S_1_Evap_0.02\n2\teil51.tsp_D_0.10_S_10_Evap_0.02\n3\teil51.tsp_D_0.50_S_1_Evap_0.02\n4\teil51.tsp_D_0.50_S_10_Evap_0.02\n5\tberlin52.tsp_D_0.10_S_1_Evap_0.02\n6\tberlin52.tsp_D_0.10_S_10_Evap_0.02\n7\tberlin52.tsp_D_0.50_S_1_Evap_0.02\n8\tberlin52.tsp_D_0.50_S_10_Evap_0.02'
[[ $listed == "$expected" ]] && pass "a grid file gives its eight experiments in order" ||
  fail "grid file listed: $listed"
listed=$(sed 's/$/\r/' "$tmp/grid.txt" >"$tmp/crlf.txt" && "$run_grid" "$tmp/crlf.txt" --list | md5sum)
[[ $listed == $("$run_grid" "$tmp/grid.txt" --list | md5sum) ]] && pass "a grid file with CRLF line ends is read as with line feeds" ||
  fail "a CRLF grid file listed otherwise: $("$run_grid" "$tmp/crlf.txt" --list 2>&1)"
listed=$("$run_grid" "$tmp/grid.txt" --list -s 5 -d 0.3,0.3)
[[ $listed == $'1\teil51.tsp_D_0.30_S_5_Evap_0.02\n2\tberlin52.tsp_D_0.30_S_5_Evap_0.02' ]] &&
  pass "options replace the grid file's lines, and repeated values count once" ||
  fail "options over a grid file listed: $listed"
# quorlan's number forms; values logged alike are one experiment.
listed=$("$run_grid" -i "$data/eil51.tsp" -d 5e-1,0.50,0.5,-1,1e-400 -s 010,+10,10 -e 2E-2,.02 --list)
[[ $listed == $'1\teil51.tsp_D_0.50_S_10_Evap_0.02\n2\teil51.tsp_D_-1.00_S_10_Evap_0.02\n3\teil51.tsp_D_0.00_S_10_Evap_0.02' ]] &&
  pass "quorlan's number forms, named and counted as logged" || fail "number forms listed: $listed"
# The kind of change and the cycle as grid keys; under swaps a negative
# degree is refused before anything runs, in quorlan's words.
printf 'instances: %s\ndegrees: 0.5\nperiods: 10\nevaporations: 0.02\nchange: traffic, swap\ncycle: none, 4\n' \
  "$data/eil51.tsp" >"$tmp/kinds.txt"
listed=$("$run_grid" "$tmp/kinds.txt" --list)
[[ $listed == $'1\teil51.tsp_D_0.50_S_10_Evap_0.02\n2\teil51.tsp_D_0.50_S_10_Evap_0.02_cycle_4\n3\teil51.tsp_D_0.50_S_10_Evap_0.02_change_swap\n4\teil51.tsp_D_0.50_S_10_Evap_0.02_change_swap_cycle_4' ]] &&
  pass "change and cycle as grid keys" || fail "change and cycle listed: $listed"
output=$("$run_grid" -i "$data/eil51.tsp" -d 0.5,-0.5 -s 10 -e 0.02 --set change=swap --list 2>&1)
[[ $? -eq 2 && $output == *'with --change=swap the change degree is the share of the cities that move and must lie between 0 and 1 (got "-0.5")' ]] &&
  pass "a negative degree under swaps is refused" || fail "a negative degree under swaps: $output"

# quorlan's options as grid keys: a grid file's lines and --set, each option
# not at the design's value in the folder's name, values logged alike once.
printf 'instances: %s\ndegrees: 0.1\nperiods: 1\nevaporations: 0.02\nants: 25, 50, 025\nlocal-search: genius none\n' \
  "$data/eil51.tsp" >"$tmp/options.txt"
listed=$("$run_grid" "$tmp/options.txt" --set seed=1,2 --list | cut -f 2 | tr '\n' ' ')
[[ $listed == "eil51.tsp_D_0.10_S_1_Evap_0.02_ants_25 eil51.tsp_D_0.10_S_1_Evap_0.02_ants_25_seed_2 eil51.tsp_D_0.10_S_1_Evap_0.02_ants_25_local-search_none eil51.tsp_D_0.10_S_1_Evap_0.02_ants_25_local-search_none_seed_2 eil51.tsp_D_0.10_S_1_Evap_0.02 eil51.tsp_D_0.10_S_1_Evap_0.02_seed_2 eil51.tsp_D_0.10_S_1_Evap_0.02_local-search_none eil51.tsp_D_0.10_S_1_Evap_0.02_local-search_none_seed_2 " ]] &&
  pass "options as grid keys: every combination, named by the options not at the design's value" ||
  fail "options as grid keys listed: $listed"
# Run, each experiment's logs carry its options as quorlan names them.
"$run_grid" -i "$data/eil51.tsp" -d 0.1 -s 1 -e 0.02 --set ants=10,50 --set trials=2 -p "$quorlan" \
  -o "$tmp/options" >"$tmp/options.out" 2>&1
status=$?
found=$(cd "$tmp/options" 2>/dev/null && ls */DONE */Performance_* 2>/dev/null | tr '\n' ' ')
[[ $status == 0 && $found == "eil51.tsp_D_0.10_S_1_Evap_0.02_ants_10_trials_2/DONE eil51.tsp_D_0.10_S_1_Evap_0.02_ants_10_trials_2/Performance_ants_10_trials_2_D_0.10_S_1_Evap_0.02_eil51.tsp.txt eil51.tsp_D_0.10_S_1_Evap_0.02_trials_2/DONE eil51.tsp_D_0.10_S_1_Evap_0.02_trials_2/Performance_trials_2_D_0.10_S_1_Evap_0.02_eil51.tsp.txt " ]] &&
  pass "a grid of options runs each experiment with its options" ||
  fail "a grid of options: status $status, files $found, output $(cat "$tmp/options.out")"

# A job-array task runs the experiment of its number in --list, alone.
printf '#!/bin/sh\necho "ran with $*"\nexit 1\n' >"$tmp/echo"
chmod +x "$tmp/echo"
output=$("$run_grid" "$tmp/grid.txt" --task 6 -p "$tmp/echo" -o "$tmp/tasks" 2>&1)
[[ $output == "berlin52.tsp_D_0.10_S_10_Evap_0.02: failed (quorlan exit status 1): ran with berlin52.tsp 0.1 10 0.02 "* &&
   $(ls "$tmp/tasks") == berlin52.tsp_D_0.10_S_10_Evap_0.02 ]] &&
  pass "--task 6 runs the sixth experiment alone" || fail "--task 6: $output; folders $(ls "$tmp/tasks")"

cp "$data/eil51.tsp" "$tmp/berlin52.tsp"
cp "$data/eil51.tsp" "$tmp/-x.tsp"
printf 'instances: %s\ndegrees: 0.1\ndegree: 0.5\n' "$data/eil51.tsp" >"$tmp/repeated.txt"
printf 'instances: %s\nrates: 0.1\n' "$data/eil51.tsp" >"$tmp/unknown.txt"
printf 'instances: %s\ndegrees: 0.1\nperiods: 1\nevaporations: 0.02\nlocal-search: genius some\n' "$data/eil51.tsp" >"$tmp/bad-option.txt"
ok=(-i "$data/eil51.tsp" -d 0.1 -s 1 -e 0.02 --list)
while IFS='|' read -r case expected args; do
  eval "arguments=($args)"
  output=$("$run_grid" "${arguments[@]}" 2>&1)
  status=$?
  if ((status == 2)) && [[ $output == "run_grid: $expected"* && $output != *$'\n'* ]]; then
    pass "refused: $case"
  else
    fail "$case: status $status, output '$output', expected 'run_grid: $expected'"
  fi
done <<EOF
no instances|no instances|-d 0.1 -s 1 -e 0.02 --list
no degrees|no change degrees|-i "$data/eil51.tsp" -s 1 -e 0.02 --list
period 0|the change period must be at least 1 (got "0")|"\${ok[@]}" -s 0
period not whole|the change period must be a whole number (got "2.5")|"\${ok[@]}" -s 1,2.5
degree above 1|the change degree must be at most 1 (got "1.5")|"\${ok[@]}" -d 1.5
degree not logged exactly|the change degree 0.125 would be logged as 0.12; give it with at most two decimals|"\${ok[@]}" -d 0.125
degree hexadecimal|the change degree must be a decimal number (got "0x1p-1")|"\${ok[@]}" -d 0x1p-1
rate not a number|the evaporation rate must be a decimal number (got "fast")|"\${ok[@]}" -e fast
rate below 0|the evaporation rate must lie between 0 and 1 (got "-0.1")|"\${ok[@]}" -e -0.1
missing instance|cannot read the instance $tmp/none.tsp|"\${ok[@]}" -i "$tmp/none.tsp"
two instances of one name|two instances named berlin52.tsp|"\${ok[@]}" -i "$data/berlin52.tsp,$tmp/berlin52.tsp"
unknown grid line|$tmp/unknown.txt:2: unknown name 'rates'|"$tmp/unknown.txt" -d 0.1 -s 1 --list
missing grid file|cannot read the grid file $tmp/none.txt|"$tmp/none.txt" --list
a degree too large to be finite|the change degree is too large (got "-1e400")|"\${ok[@]}" -d -1e400
a grid file's name given twice|$tmp/repeated.txt:3: a second 'degrees' line (the first is line 2)|"$tmp/repeated.txt" --list
a folder as the grid file|cannot read the grid file $tmp: Is a directory|"$tmp" --list
an instance named with a leading -|the instance $tmp/-x.tsp: its name starts with '-'|"\${ok[@]}" -i "$tmp/-x.tsp"
option without its value|option --periods needs a value|"\${ok[@]}" --periods
threads 0|--threads 0: not a whole number of at least 1|"\${ok[@]}" --threads 0
threads not a number|--threads two: not a whole number of at least 1|"\${ok[@]}" -t two
jobs not a number|--jobs 1.5: not a whole number of at least 1|"\${ok[@]}" -j 1.5
task out of the grid|--task 2: the grid has experiments 1 to 1|-i "$data/eil51.tsp" -d 0.1 -s 1 -e 0.02 -p "$quorlan" -o "$tmp/task" --task 2
task 0|--task 0: the grid has experiments 1 to 1|-i "$data/eil51.tsp" -d 0.1 -s 1 -e 0.02 -p "$quorlan" -o "$tmp/task" --task 0
task empty, as an unset SLURM_ARRAY_TASK_ID gives it|--task is empty (is SLURM_ARRAY_TASK_ID unset?|-i "$data/eil51.tsp" -d 0.1 -s 1 -e 0.02 -p "$quorlan" -o "$tmp/task" --task ""
task not a number|--task one: not a whole number|-i "$data/eil51.tsp" -d 0.1 -s 1 -e 0.02 -p "$quorlan" -o "$tmp/task" --task one
an option's value quorlan refuses|--ants must be a whole number from 2 to 46340 (got "1")|"\${ok[@]}" --set ants=1
an option's value in a grid file|--local-search must be genius or none (got "some")|"$tmp/bad-option.txt" --list
an unknown option|unknown option --colour; quorlan's options are --ants,|"\${ok[@]}" --set colour=red
an option given twice|--set ants is given twice|"\${ok[@]}" --set ants=25 --set ants=50
an option without values|no values of --ants (its line is empty)|"\${ok[@]}" --set ants=
seed blocks that would share a stream|eil51.tsp_D_0.10_S_1_Evap_0.02_trials_2_seed_2147483646: --seed must be at most 1073741823 with 2 trials|"\${ok[@]}" --set seed=2147483646 --set trials=2
a trial of too many iterations|eil51.tsp_D_0.10_S_10_Evap_0.02_periods_2147483646: a trial of 2147483646 periods of 10 iterations|"\${ok[@]}" --set periods=2147483646 -s 10
task too large for a number|--task 99999999999999999999: not a whole number|-i "$data/eil51.tsp" -d 0.1 -s 1 -e 0.02 -p "$quorlan" -o "$tmp/task" --task 99999999999999999999
EOF

echo "$failures failed"
((failures == 0))
