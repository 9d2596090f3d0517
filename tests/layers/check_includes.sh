#!/usr/bin/env bash
# Checks that every #include "..." of the product folders under ROOT runs
# one way: each folder includes only its own files, the folders below it,
# and the shared base; the base includes only the base. Prints one line per
# include against the order (file:line: what and why) and exits 1 if there
# is any, else 0.
#
#   check_includes.sh ROOT
set -euo pipefail

root=${1:?usage: check_includes.sh ROOT}

# The folders, bottom to top (system: the operating system's steps, below
# all; references: the second program, on top).
order=(system environment genius colony stats driver references)
# The shared base, which every folder may include.
base=(driver/quorlan.h driver/random.h driver/rand_mirror.h environment/matrix.h)
# Ties the program needs against the order: "folder target".
ties=("environment genius/nodral.h")
# Headers made at build time, in the build tree.
generated=(build_commit.h)

rank_of() {
  local i
  for i in "${!order[@]}"; do
    [[ ${order[$i]} == "$1" ]] && { echo "$i"; return; }
  done
  echo -1
}

in_list() {
  local item=$1 entry
  shift
  for entry in "$@"; do [[ $entry == "$item" ]] && return 0; done
  return 1
}

# A file of the base: one of its headers, or the source of the same name.
is_base() { in_list "${1%.*}.h" "${base[@]}"; }

order_text="order, bottom to top: ${order[*]}"
faults=0
for folder in "${order[@]}"; do
  [[ -d $root/$folder ]] || continue
  while IFS= read -r -d '' file; do
    source=${file#"$root"/}
    line_number=0
    while IFS= read -r line || [[ -n $line ]]; do
      line_number=$((line_number + 1))
      [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
      target=${BASH_REMATCH[1]}
      why=""
      if [[ $target != */* ]]; then
        in_list "$target" "${generated[@]}" || why="names no folder"
      elif is_base "$source"; then
        is_base "$target" || why="the shared base includes only the base"
      else
        to=${target%%/*}
        to_rank=$(rank_of "$to")
        if [[ $to_rank -lt 0 ]]; then
          why="$to is not a product folder"
        elif [[ $to != "$folder" ]] && ! in_list "$target" "${base[@]}" &&
             ! in_list "$folder $target" "${ties[@]}" &&
             [[ $to_rank -gt $(rank_of "$folder") ]]; then
          why="$folder is below $to ($order_text)"
        fi
      fi
      if [[ -n $why ]]; then
        echo "$source:$line_number: includes $target: $why"
        faults=$((faults + 1))
      fi
    done < "$file"
  done < <(find "$root/$folder" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
done

if [[ $faults -gt 0 ]]; then
  echo "$faults include(s) against the order"
  exit 1
fi
