#!/usr/bin/env bash
# Whole runs whose console output and logs must stay byte for byte the same.
#   outputs.sh check  <quorlan> <data dir> <case> [threads [options...]]   compare one case with expected.tsv
#   outputs.sh record <quorlan> <data dir> [case]             print the table's lines afresh
# A case is "instance degree period evaporation", its name those joined by '_'.
# An instance is looked for beside this script first, then in the data dir.
# A check runs with QUORLAN_THREADS=threads (1 when not given) and the named
# options given, which must leave the outputs and the log names the design's;
# the table is recorded on one thread, without options.
set -euo pipefail
mode=$1
quorlan=$2
data=$3
here=$(cd "$(dirname "$0")" && pwd)
table=$here/expected.tsv
threads=1
options=()

# The sha256 of stdout, the performance log and the diversity log of one run.
digests() {
  local instance=$1 degree=$2 period=$3 rho=$4
  local work source=$data/$instance.tsp
  [ -f "$here/$instance.tsp" ] && source=$here/$instance.tsp
  work=$(mktemp -d)
  cp "$source" "$work/"
  # The logs by the design's names: a run whose options would name them
  # otherwise has no digest.
  local logs
  logs=$(printf '_D_%.2f_S_%s_Evap_%.2f_%s.tsp.txt' "$degree" "$period" "$rho" "$instance")
  (cd "$work" &&
     QUORLAN_THREADS=$threads timeout 1800 "$quorlan" ${options[@]+"${options[@]}"} "$instance.tsp" "$degree" \
       "$period" "$rho" > stdout.txt &&
     [ "$(ls)" = "$(printf '%s\n' "Diversity$logs" "Performance$logs" "$instance.tsp" stdout.txt | LC_ALL=C sort)" ] &&
     sha256sum stdout.txt "Performance$logs" "Diversity$logs" | awk '{ printf "%s\t", $1 }')
  rm -rf "$work"
}

case $mode in
  check)
    name=$4
    threads=${5:-1}
    options=("${@:6}")
    line=$(awk -F'\t' -v n="$name" '$1 == n' "$table")
    [ -n "$line" ] || { echo "no case $name in $table" >&2; exit 2; }
    read -r _ instance degree period rho expected_out expected_perf expected_div <<< "$line"
    read -r out perf div <<< "$(digests "$instance" "$degree" "$period" "$rho")"
    status=0
    [ "$out" = "$expected_out" ] || { echo "console output of $name differs" >&2; status=1; }
    [ "$perf" = "$expected_perf" ] || { echo "performance log of $name differs" >&2; status=1; }
    [ "$div" = "$expected_div" ] || { echo "diversity log of $name differs" >&2; status=1; }
    [ $status -eq 0 ] && echo "ok: $name on $threads thread(s)${options[*]+ with ${options[*]}}"
    exit $status
    ;;
  record)
    awk -F'\t' '!/^#/ && NF { print $2, $3, $4, $5 }' "$table" | while read -r instance degree period rho; do
      name="${instance}_${degree}_${period}_${rho}"
      [ $# -ge 4 ] && [ "$4" != "$name" ] && continue
      printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$instance" "$degree" "$period" "$rho" \
        "$(digests "$instance" "$degree" "$period" "$rho" | sed 's/\t$//')"
    done
    ;;
  *)
    echo "usage: outputs.sh check|record <quorlan> <data dir> [case]" >&2
    exit 2
    ;;
esac
