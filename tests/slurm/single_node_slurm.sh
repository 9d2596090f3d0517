#!/usr/bin/env bash
# A single-node Slurm of its own, in one folder, for tests: a munge daemon on
# a socket in that folder, a controller and a node daemon on free ports, with
# a generated slurm.conf. It needs root (the daemons run as root), Debian's
# slurm-wlm and munge; it touches nothing outside its folder, and several
# can run side by side.
#
#   single_node_slurm.sh start DIR          start it in DIR (made; must not exist)
#   single_node_slurm.sh submit DIR ARG...  sbatch --parsable ARG...; prints the job id
#   single_node_slurm.sh wait DIR JOB [S]   waits at most S seconds (default 300)
#                                           for the job, every task of an array
#                                           included, to end; status 0 when every
#                                           one completed, 1 otherwise, each
#                                           task's state on standard output
#   single_node_slurm.sh run DIR COMMAND... COMMAND with SLURM_CONF set (squeue, ...)
#   single_node_slurm.sh stop DIR           cancels its jobs and ends its daemons
#
# start ends with status 77 and one line "SKIP: reason" when Slurm cannot
# start here (not root, a program missing), 1 when it fails to start; it
# stops whatever it started before returning a failure. Every daemon's pid is
# in DIR/pids, and stop ends exactly those.
set -u

die() { echo "single_node_slurm: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

# A TCP port nothing listens on, from a range away from the usual services.
free_port() {
  local port
  for _ in $(seq 200); do
    port=$((20000 + RANDOM % 20000))
    [[ -z $(ss -Htln "sport = :$port" 2>/dev/null) ]] && { echo "$port"; return 0; }
  done
  return 1
}

# wait_for SECONDS COMMAND...: until COMMAND succeeds.
wait_for() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

node_idle() { [[ $(SLURM_CONF=$dir/slurm.conf sinfo -h -N -o '%t' 2>/dev/null) == idle ]]; }

# queue_empty [JOB]: nothing of the job (or of any job) is queued or running.
queue_empty() { [[ -z $(SLURM_CONF=$dir/slurm.conf squeue -h ${1:+-j "$1"} 2>/dev/null) ]]; }

# start_daemon NAME COMMAND...: in the background, its pid kept in DIR/pids.
start_daemon() {
  local name=$1
  shift
  "$@" >>"$dir/$name.out" 2>&1 </dev/null &
  echo "$name $!" >>"$dir/pids"
}

start() {
  [[ $(id -u) -eq 0 ]] || skip "a single-node Slurm needs root (its daemons run as root)"
  for program in munged slurmctld slurmd sbatch squeue sinfo scontrol scancel ss; do
    command -v "$program" >/dev/null ||
      skip "no $program (Debian: apt-get install slurm-wlm munge; tools/install_dependencies --tests)"
  done
  [[ ! -e $dir ]] || die "$dir exists already"
  mkdir -p "$dir"/{munge,state,spool} && chmod 700 "$dir" "$dir/munge" || die "cannot make $dir"
  dir=$(cd "$dir" && pwd)
  : >"$dir/pids"

  head -c 1024 /dev/urandom >"$dir/munge/munge.key" && chmod 400 "$dir/munge/munge.key"
  start_daemon munged munged --foreground --force --socket="$dir/munge/munge.socket" \
    --key-file="$dir/munge/munge.key" --pid-file="$dir/munge/munged.pid" \
    --log-file="$dir/munge/munged.log" --seed-file="$dir/munge/munged.seed"
  wait_for 10 test -S "$dir/munge/munge.socket" || { stop; die "munged did not start: $(tail -n 3 "$dir/munged.out" "$dir/munge/munged.log" 2>/dev/null)"; }

  local host node controller_port node_port hardware
  host=$(hostname -s)
  node=quorlan-node
  controller_port=$(free_port) && node_port=$(free_port) || { stop; die "no free port"; }
  # The node as slurmd finds it, so that it is not drained for a mismatch.
  hardware=$(slurmd -C | head -n 1 | sed -E 's/^NodeName=[^ ]+ //; s/ RealMemory=[0-9]+//')
  cat >"$dir/slurm.conf" <<EOF
ClusterName=quorlan-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool/%n
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/builtin
MpiDefault=none
ReturnToService=2
MinJobAge=600
NodeName=$node NodeHostname=$host NodeAddr=127.0.0.1 $hardware State=UNKNOWN
PartitionName=test Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF=$dir/slurm.conf
  start_daemon slurmctld slurmctld -D -i -f "$dir/slurm.conf"
  wait_for 20 scontrol ping || { stop; die "slurmctld did not start: $(tail -n 5 "$dir/slurmctld.log" "$dir/slurmctld.out" 2>/dev/null)"; }
  start_daemon slurmd slurmd -D -f "$dir/slurm.conf" -N "$node"
  wait_for 30 node_idle || { stop; die "the node did not come up: $(tail -n 5 "$dir/slurmd.log" "$dir/slurmd.out" 2>/dev/null)"; }
}

submit() {
  SLURM_CONF=$dir/slurm.conf sbatch --parsable "$@" | cut -d ';' -f 1
}

wait_job() {
  local job=$1 limit=${2:-300} states
  export SLURM_CONF=$dir/slurm.conf
  wait_for "$limit" queue_empty "$job" || {
    echo "job $job still queued or running after $limit s:"; squeue -j "$job"; return 1
  }
  # Finished jobs stay known to the controller for MinJobAge seconds.
  states=$(scontrol -o show job "$job" |
    sed -nE 's/^JobId=([0-9]+)( ArrayJobId=[0-9]+ ArrayTaskId=([0-9]+))? .*JobState=([A-Z_]+).*/\1 \3 \4/p' |
    awk '{ if (NF == 3) print "task " $2 ": " $3; else print "job " $1 ": " $2 }' | sort -k 2n)
  echo "$states"
  [[ -n $states ]] && ! grep -qv ': COMPLETED$' <<<"$states"
}

stop() {
  [[ -f $dir/pids ]] || return 0
  if [[ -f $dir/slurm.conf ]]; then
    SLURM_CONF=$dir/slurm.conf scancel --full --quiet --partition=test 2>/dev/null
    wait_for 10 queue_empty
  fi
  local name pid
  # The node daemon first, the munge daemon last: the others talk through it.
  for name in slurmd slurmctld munged; do
    while read -r daemon pid; do
      [[ $daemon == "$name" ]] || continue
      kill -TERM "$pid" 2>/dev/null || continue
      wait_for 10 bash -c "! kill -0 $pid" || kill -KILL "$pid" 2>/dev/null
    done <"$dir/pids"
  done
  rm -f "$dir/pids"
}

command=${1-}
dir=${2-}
[[ -n $command && -n $dir ]] || die "usage: single_node_slurm.sh start|submit|wait|run|stop DIR ..."
shift 2
case $command in
  start) start ;;
  submit) submit "$@" ;;
  wait) wait_job "$@" ;;
  run) SLURM_CONF=$dir/slurm.conf "$@" ;;
  stop) stop ;;
  *) die "unknown command $command (start, submit, wait, run, stop)" ;;
esac
