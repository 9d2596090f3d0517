#!/usr/bin/env bash
# Wall time and peak memory of whole experiments on all processors against
# QUORLAN_THREADS=1, same program, the two runs taken in turn:
#   bench/threads.sh [quorlan] [pairs] [threads]
# `threads` is the thread count compared with one (default: unset, that is
# every processor the process may run on). Prints every pair, then the
# median of the pairs' ratios (one thread's wall time over the other's).
# Each run happens in a fresh folder holding the instance under its base
# name. The machine should be otherwise idle: say how loaded it was when
# quoting the figures (uptime is printed before and after).
#
# One sitting, 15-core machine shared with other work (load average 4.5 to
# 9 on 15 cores while measured), medians of 5 alternating pairs:
#   eil51 0.1 10 0.02     all 0.203 s   one 2.221 s   10.9x   (2 threads: 1.066 s, 2.08x)
#   kroA100 0.25 10 0.02  all 0.514 s   one 5.303 s   10.3x
#   pcb442 0.25 1 0.02    all 3.888 s   one 40.53 s   10.4x
# pcb442 peak memory: 174 to 190 MiB on 15 threads, 76.5 MiB on one (2.3x
# to 2.5x), after the environments stopped keeping their build tables.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quorlan=$(realpath "${1:-$root/build/quorlan}")
pairs=${2:-5}
threads=${3:-}
experiments=(
  "eil51 0.1 10 0.02"
  "kroA100 0.25 10 0.02"
  "pcb442 0.25 1 0.02"
)

# run_once INSTANCE DEGREE PERIOD RHO THREADS: prints "wall peak-KiB".
run_once() {
  local work
  work=$(mktemp -d)
  cp "$root/data/$1.tsp" "$work/"
  (cd "$work" && if [[ -n $5 ]]; then export QUORLAN_THREADS=$5; else unset QUORLAN_THREADS; fi &&
     /usr/bin/time -f '%e %M' -o time.txt "$quorlan" "$1.tsp" "$2" "$3" "$4" > /dev/null)
  cat "$work/time.txt"
  rm -rf "$work"
}

uptime
printf '%-24s %10s %10s %10s %10s %8s\n' experiment "many s" "many KiB" "one s" "one KiB" ratio
for experiment in "${experiments[@]}"; do
  read -r instance degree period rho <<< "$experiment"
  ratios=()
  for ((p = 1; p <= pairs; p++)); do
    read -r many_wall many_peak < <(run_once "$instance" "$degree" "$period" "$rho" "$threads")
    read -r one_wall one_peak < <(run_once "$instance" "$degree" "$period" "$rho" 1)
    ratio=$(awk -v a="$one_wall" -v b="$many_wall" 'BEGIN { printf "%.2f", a / b }')
    ratios+=("$ratio")
    printf '%-24s %10s %10s %10s %10s %8s\n' "$experiment" "$many_wall" "$many_peak" "$one_wall" "$one_peak" "$ratio"
  done
  printf '%-24s median ratio %s\n' "$experiment" "$(printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
done
uptime
