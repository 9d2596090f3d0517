#!/usr/bin/env bash
# The README's examples, run as written, in the order a new user follows
# them, from a scratch folder that holds what a fresh clone holds (tools/,
# data/, docs/) and the program under test as build/quorlan:
#  1. the experiment of the first command under "Two commands" (the build
#     before it is this suite's own, so the command is run from its
#     "mkdir -p runs");
#  2. every sh block of the README preceded by the line
#     "<!-- readme-test: run -->", in the README's order, as one script
#     that stops at the first failing command.
# The blocks are read from the README at each run, so an edited example is
# tested as it stands. The table that compare_runs prints must hold the
# README's table rows as the README shows them.
#
#   test_readme_examples.sh QUORLAN SOURCE-DIR
set -u
quorlan=$(readlink -f "$1")
source_dir=$(readlink -f "$2")
readme=$source_dir/README.md

if ! parallel --version 2>/dev/null | head -n 1 | grep -q '^GNU parallel'; then
  echo "SKIP: GNU parallel is not installed (tools/install_dependencies installs it)"
  exit 77
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
scratch=$tmp/clone
mkdir -p "$scratch/build"
cp -r "$source_dir/tools" "$source_dir/data" "$source_dir/docs" "$scratch/"
ln -s "$quorlan" "$scratch/build/quorlan"
# The environments' exporter, built beside the program, for tools/reference_optima.
ln -s "$(dirname "$quorlan")/quorlan_environments" "$scratch/build/quorlan_environments"
if ! command -v cbc >/dev/null && ! command -v glpsol >/dev/null && [[ -z ${CI-} ]]; then
  echo "SKIP: neither CBC nor GLPK for tools/reference_optima (tools/install_dependencies installs them)"
  exit 77
fi

# The first command under "Two commands", from its experiment on.
first=$(awk '/^## Two commands/ { on = 1; next } on && /^    [^ ]/ { sub(/^    /, ""); print; exit }' "$readme")
experiment=${first#*&& mkdir -p runs}
if [[ $experiment == "$first" ]]; then
  echo "FAIL: the first command under 'Two commands' has no 'mkdir -p runs': $first"
  exit 1
fi
experiment="mkdir -p runs$experiment"

# Every marked sh block, in order.
awk '/^<!-- readme-test: run -->$/ { marked = 1; next }
     marked && /^```sh$/ { inside = 1; marked = 0; next }
     inside && /^```$/ { inside = 0; next }
     inside { print }
     { marked = 0 }' "$readme" >"$tmp/examples.sh"
if [[ ! -s $tmp/examples.sh ]]; then
  echo "FAIL: no block of the README is marked '<!-- readme-test: run -->'"
  exit 1
fi

echo "--- $experiment"
(cd "$scratch" && bash -e -c "$experiment") >"$tmp/first.out" 2>&1 || {
  echo "FAIL: the first command's experiment failed:"; cat "$tmp/first.out"; exit 1
}
echo "--- the marked blocks:"
cat "$tmp/examples.sh"
(cd "$scratch" && bash -e -x "$tmp/examples.sh") >"$tmp/examples.out" 2>&1
status=$?
if ((status == 3)) && [[ -z ${CI-} ]] && grep -q "matplotlib\|scipy\|numpy" "$tmp/examples.out"; then
  echo "SKIP: $(grep -m 1 "matplotlib\|scipy\|numpy" "$tmp/examples.out")"
  exit 77
fi
if ((status != 0)); then
  echo "FAIL: the README's examples stopped with status $status:"
  cat "$tmp/examples.out"
  exit 1
fi
echo "ok: the README's examples ran"

# The README's table rows, as compare_runs printed them.
failures=0
while IFS= read -r row; do
  grep -qxF -- "$row" "$tmp/examples.out" || {
    echo "FAIL: compare_runs did not print the README's row: $row"; failures=$((failures + 1))
  }
done < <(grep -E '^\| eil51 \| ' "$readme")
((failures == 0)) && echo "ok: compare_runs printed the README's table rows" || {
  echo "compare_runs printed:"; grep -E '^\|' "$tmp/examples.out"
}
((failures == 0))
