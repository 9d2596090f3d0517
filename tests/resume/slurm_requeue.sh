#!/usr/bin/env bash
# The README's batch script under a real Slurm (a single-node one the test
# starts, tests/slurm/single_node_slurm.sh): Slurm signals the batch shell
# before the time limit, the script passes SIGTERM on to quorlan, quorlan
# stops with status 4 keeping its finished trials, the script requeues the
# job, and the requeued job resumes; in the end the console output and both
# logs are those of a run never stopped. Slurm is stopped on every path.
#
#   slurm_requeue.sh QUORLAN SOURCE-DIR
#
# Skipped where Slurm cannot start (not root, not installed), except in CI.
set -u
quorlan=$(readlink -f "$1")
source_dir=$(readlink -f "$2")
slurm=$source_dir/tests/slurm/single_node_slurm.sh
# About 75 s on one thread of a fast machine (20 s for a period of 50):
# well past the wait for the signal, which the controller sends at its next
# check of the jobs' limits (every 30 s), so the job is stopped at least
# once however fast the machine.
args=(kroA100.tsp 0.25 200 0.02)
perf=Performance_D_0.25_S_200_Evap_0.02_kroA100.tsp.txt
div=Diversity_D_0.25_S_200_Evap_0.02_kroA100.tsp.txt

tmp=$(mktemp -d)
cleanup() {
  bash "$slurm" stop "$tmp/slurm"
  rm -rf "$tmp"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

bash "$slurm" start "$tmp/slurm" > "$tmp/start.out" 2>&1
status=$?
if ((status == 77)) && [[ -z ${CI-} ]]; then
  cat "$tmp/start.out"
  exit 77
elif ((status != 0)); then
  echo "FAIL: the single-node Slurm did not start (CI must run this test): $(cat "$tmp/start.out")"
  exit 1
fi

mkdir "$tmp/reference" "$tmp/job"
cp "$source_dir/data/kroA100.tsp" "$tmp/reference/"
cp "$source_dir/data/kroA100.tsp" "$tmp/job/"
# The uninterrupted run, beside the job.
(cd "$tmp/reference" && QUORLAN_THREADS=3 "$quorlan" "${args[@]}" > console.txt) &
reference=$!

# The README's script, for this folder and program: a signal 55 s before a
# limit of one minute, that is after 5 to 35 s.
cat > "$tmp/job/job.sbatch" << EOF
#!/bin/bash
#SBATCH --job-name=quorlan-requeue
#SBATCH --cpus-per-task=1
#SBATCH --time=00:01:00
#SBATCH --signal=B:TERM@55
#SBATCH --requeue
#SBATCH --open-mode=append
#SBATCH --output=$tmp/job/slurm.out
cd "$tmp/job" || exit 1
QUORLAN_THREADS=1 "$quorlan" ${args[*]} > console.txt &
pid=\$!
trap 'kill -TERM "\$pid"' TERM
wait "\$pid"; status=\$?
[ "\$status" -gt 128 ] && { wait "\$pid"; status=\$?; }  # the trap ended the first wait
[ "\$status" -eq 4 ] && scontrol requeue "\$SLURM_JOB_ID"
exit "\$status"
EOF

job=$(bash "$slurm" submit "$tmp/slurm" "$tmp/job/job.sbatch")
[[ -n $job ]] || { echo "FAIL: sbatch refused the script"; exit 1; }
# A requeued job waits two minutes before it may start again; the test lets
# it start at once. Once it has been stopped and requeued, its limit is
# lifted, so that the resumed job runs to the end however slow the machine
# (under a limit of one minute it would be stopped every 30 s, after about
# two trials on a loaded machine).
state=
deadline=$((SECONDS + 540))
while ((SECONDS < deadline)); do
  info=$(bash "$slurm" run "$tmp/slurm" scontrol -o show job "$job")
  state=$(sed -nE 's/.* JobState=([A-Z_]+).*/\1/p' <<< "$info")
  [[ $state == COMPLETED || $state == FAILED || $state == TIMEOUT || $state == CANCELLED ]] && break
  if [[ $state == PENDING && $info == *Reason=BeginTime* ]]; then
    bash "$slurm" run "$tmp/slurm" scontrol update JobId="$job" TimeLimit=UNLIMITED StartTime=now
  fi
  sleep 0.5
done
wait $reference || fail "the reference run failed"
restarts=$(sed -nE 's/.* Restarts=([0-9]+).*/\1/p' <<< "$info")
[[ $state == COMPLETED ]] || fail "the job ended $state: $(cat "$tmp/job/slurm.out")"
((restarts >= 1)) || fail "the job was never requeued (the run ended before the signal?)"
grep -q "^quorlan: stopped by SIGTERM; the logs are untouched; [0-9]* of the 30 trials are kept" "$tmp/job/slurm.out" ||
  fail "no stop line from quorlan: $(cat "$tmp/job/slurm.out")"
grep -q "^quorlan: resumed: [0-9]* of the 30 trials were taken from the journal" "$tmp/job/slurm.out" ||
  fail "no resumed line: $(cat "$tmp/job/slurm.out")"
cmp -s "$tmp/job/console.txt" "$tmp/reference/console.txt" || fail "the console output differs from the uninterrupted run's"
cmp -s "$tmp/job/$perf" "$tmp/reference/$perf" || fail "the performance log differs"
cmp -s "$tmp/job/$div" "$tmp/reference/$div" || fail "the diversity log differs"
ls "$tmp"/job/*.journal > /dev/null 2>&1 && fail "a journal is left"
((failures == 0)) && echo "ok: stopped by Slurm's signal, requeued $restarts time(s), resumed to the uninterrupted run's results"
exit $((failures > 0))
