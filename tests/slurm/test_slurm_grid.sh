#!/usr/bin/env bash
# run_grid under a real batch scheduler: a single-node Slurm started for the
# test runs a small grid (eil51, three evaporation rates, change period 1,
# with traces) as a job array through run_grid --task; every experiment is
# complete, its logs are those of the same run outside Slurm, compare_runs
# makes the table of the grid, and the job script submitted without an array
# fails with run_grid's one line. Slurm is stopped on every path.
#
#   test_slurm_grid.sh QUORLAN SOURCE-DIR
#
# Where Slurm cannot start (not root, not installed) the test is skipped,
# except in CI (CI set), where it must run.
set -u
quorlan=$(readlink -f "$1")
source_dir=$(readlink -f "$2")
slurm=$source_dir/tests/slurm/single_node_slurm.sh
run_grid=$source_dir/tools/run_grid

tmp=$(mktemp -d)
cleanup() {
  bash "$slurm" stop "$tmp/slurm"
  rm -rf "$tmp"
}
trap cleanup EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

bash "$slurm" start "$tmp/slurm" >"$tmp/start.out" 2>&1
status=$?
if ((status == 77)) && [[ -z ${CI-} ]]; then
  cat "$tmp/start.out"
  exit 77
elif ((status != 0)); then
  echo "FAIL: the single-node Slurm did not start (CI must run this test): $(cat "$tmp/start.out")"
  exit 1
fi
pass "a single-node Slurm started: $(bash "$slurm" run "$tmp/slurm" sinfo -h -o '%P %D %t %c cpus')"

cp "$source_dir/data/eil51.tsp" "$tmp/"
cat >"$tmp/grid.txt" <<EOF
instances: $tmp/eil51.tsp
degrees: 0.1
periods: 1
evaporations: 0.02 0.2 0.5
EOF
tasks=$("$run_grid" "$tmp/grid.txt" --list | wc -l)
# The README's job script, with this test's paths.
cat >"$tmp/grid.sbatch" <<EOF
#!/bin/sh
#SBATCH --job-name=quorlan-grid
#SBATCH --cpus-per-task=1
export QUORLAN_TRACE=trace.csv
exec "$run_grid" "$tmp/grid.txt" -p "$quorlan" -o "$tmp/runs" --task "\$SLURM_ARRAY_TASK_ID"
EOF

job=$(bash "$slurm" submit "$tmp/slurm" --array="1-$tasks" --output="$tmp/task-%a.out" "$tmp/grid.sbatch")
if states=$(bash "$slurm" wait "$tmp/slurm" "$job" 240); then
  pass "the array of $tasks tasks completed: $(tr '\n' ' ' <<<"$states")"
else
  fail "the array did not complete: $states; $(cat "$tmp"/task-*.out 2>/dev/null)"
fi

# Every experiment is complete, run by its own task, with its trace, and its
# logs are byte for byte those of the same run outside Slurm.
mkdir "$tmp/direct"
cp "$tmp/eil51.tsp" "$tmp/direct/"
for rate in 0.02 0.20 0.50; do
  name=eil51.tsp_D_0.10_S_1_Evap_$rate
  folder=$tmp/runs/$name
  (cd "$tmp/direct" && QUORLAN_THREADS=2 "$quorlan" eil51.tsp 0.1 1 "$rate" >/dev/null 2>&1)
  problems=
  [[ -e $folder/DONE ]] || problems+=" no DONE;"
  [[ -s $folder/trace.csv && -s $folder/trace.csv-metadata.json ]] || problems+=" no trace;"
  for log in Performance Diversity; do
    cmp -s "$folder/${log}_D_0.10_S_1_Evap_${rate}_eil51.tsp.txt" \
           "$tmp/direct/${log}_D_0.10_S_1_Evap_${rate}_eil51.tsp.txt" || problems+=" $log log differs;"
  done
  grep -q "^$name: done in" "$tmp"/task-*.out || problems+=" no task says it ran it;"
  [[ -z $problems ]] && pass "$name: complete, as outside Slurm" || fail "$name:$problems"
done

# compare_runs makes the grid's table from the traces.
table=$("$source_dir/tools/compare_runs" "$tmp/runs" 2>&1)
status=$?
if ((status == 3)) && [[ -z ${CI-} ]]; then
  echo "compare_runs cannot run here (status 3): $table"
elif ((status == 0)) && [[ $(grep -c '^| eil51 | 0.10 | 1 |' <<<"$table") == 3 ]]; then
  pass "compare_runs tabulates the three settings"
else
  fail "compare_runs: status $status: $table"
fi

# Submitted without --array, the script's task is empty: the job fails with
# run_grid's line instead of running the whole grid.
job=$(bash "$slurm" submit "$tmp/slurm" --output="$tmp/no-array.out" "$tmp/grid.sbatch")
states=$(bash "$slurm" wait "$tmp/slurm" "$job" 60)
if [[ $states == *": FAILED" ]] &&
   [[ $(cat "$tmp/no-array.out") == "run_grid: --task is empty (is SLURM_ARRAY_TASK_ID unset?"* ]]; then
  pass "the job script without an array fails with one line"
else
  fail "without an array: $states; $(cat "$tmp/no-array.out")"
fi

echo "$failures failed"
((failures == 0))
