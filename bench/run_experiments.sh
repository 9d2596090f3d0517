#!/usr/bin/env bash
# Wall time and peak memory of whole experiments, one after the other:
#   bench/run_experiments.sh [quorlan] [runs per experiment]
# Each run happens in a fresh folder holding the instance under its base name.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quorlan=$(realpath "${1:-$root/build/quorlan}")
runs=${2:-1}
experiments=(
  "eil51 0.1 10 0.02"
  "kroA100 0.25 1 0.02"
  "kroA100 0.25 10 0.02"
  "pcb442 0.25 1 0.02"
)
printf '%-24s %10s %14s\n' experiment "wall s" "peak KiB"
for experiment in "${experiments[@]}"; do
  read -r instance degree period rho <<< "$experiment"
  for ((r = 1; r <= runs; r++)); do
    work=$(mktemp -d)
    cp "$root/data/$instance.tsp" "$work/"
    (cd "$work" && /usr/bin/time -f '%e %M' -o time.txt "$quorlan" "$instance.tsp" "$degree" "$period" "$rho" > /dev/null)
    read -r wall peak < "$work/time.txt"
    printf '%-24s %10s %14s\n' "$experiment" "$wall" "$peak"
    rm -rf "$work"
  done
done
