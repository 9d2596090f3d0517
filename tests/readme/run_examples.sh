#!/usr/bin/env bash
# Runs the examples of the README and of every page in docs/, as a reader
# would, in a scratch copy of the source tree, and checks what they show:
#
#   run_examples.sh QUORLAN [--all] [--out DIR]
#
# QUORLAN is the program to use (build/quorlan; quorlan_environments is
# taken from beside it). The pages are the README, then the docs/ pages in
# the order the README links them. On a page, the line before a ```sh block
# marks it:
#   <!-- example -->                 run it
#   <!-- example: slow -->           run it only with --all (minutes of work)
#   <!-- example: from "TEXT" -->    run it from TEXT on (the build before it
#                                    is this suite's own)
#   <!-- example: as in .ci/run -->  do not run it: CI runs it, word for word
# and the line before a table or a ``` block
#   <!-- example output -->          every line of it is printed by the
#   <!-- example output: slow -->    examples (with --all)
# Each block runs with bash -e from the copy's top folder; the blocks' files
# go where they say, under runs/ of the copy. Every file in docs/figures/ is
# one that an example makes (found by its name under runs/): a table (.tex)
# must be the example's, its first comment line (the commits) aside; a figure
# (.png) must have the example's size in pixels. With --out DIR the files
# made are copied into DIR: `tests/readme/run_examples.sh build/quorlan --all
# --out docs/figures` makes the docs' copies afresh.
#
# Also checked: every docs/ page is linked from the README, every relative
# link of every page leads to a file, and the source tree is left as it was.
# Status 0 when all holds, 1 when not, 77 (skipped) when a tool the examples
# need is missing, outside CI.
set -u
quorlan=$(readlink -f "$1")
shift
all=0
out=
while (($#)); do
  case $1 in
    --all) all=1 ;;
    --out) out=$(readlink -f "$2") && shift ;;
    *) echo "usage: run_examples.sh QUORLAN [--all] [--out DIR]" >&2; exit 2 ;;
  esac
  shift
done
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
readme=$source_dir/README.md

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
skip() {
  if [[ -z ${CI-} ]]; then echo "SKIP: $*"; exit 77; fi
  fail "$* (CI must run every example)"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# --- the pages and their links
pages=(README.md)
while IFS= read -r page; do
  [[ " ${pages[*]} " == *" $page "* ]] || pages+=("$page")
done < <(grep -oE '\]\(docs/[A-Za-z0-9_-]+\.md[)#]' "$readme" | sed -E 's/^\]\(//; s/[)#]$//')
for page in "$source_dir"/docs/*.md; do
  page=docs/${page##*/}
  [[ " ${pages[*]} " == *" $page "* ]] || fail "$page is not linked from the README"
done
for page in "${pages[@]}"; do
  [[ -f $source_dir/$page ]] || { fail "the README links $page, which does not exist"; continue; }
  while IFS= read -r target; do
    target=${target%%#*}
    [[ -z $target || $target == *://* || $target == mailto:* ]] && continue
    [[ -e $(dirname "$source_dir/$page")/$target ]] || fail "$page links $target, which does not exist"
  done < <(grep -oE '\]\([^)]+\)' "$source_dir/$page" | sed -E 's/^\]\(//; s/\)$//' | sort -u)
done
pass "${#pages[@]} pages: ${pages[*]}"

# --- the marked blocks, in page order, as files: blocks/NNN.sh with
# NNN.where ("page:line") and NNN.kind (run, slow, from "TEXT", as in
# .ci/run); outputs/NNN.txt with the same two.
mkdir -p "$tmp/blocks" "$tmp/outputs"
paths=()
for page in "${pages[@]}"; do [[ -f $source_dir/$page ]] && paths+=("$source_dir/$page"); done
awk -v root="$source_dir/" -v blocks="$tmp/blocks" -v outputs="$tmp/outputs" -v errors="$tmp/errors" '
  function where() { return substr(FILENAME, length(root) + 1) ":" FNR }
  function start(dir, kind,    file) {
    count[dir]++
    file = sprintf("%s/%03d", dir, count[dir])
    print kind > (file ".kind"); close(file ".kind")
    print where() > (file ".where"); close(file ".where")
    return file
  }
  # Marks and fences may be indented (in a list item); the lines of a block lose
  # the indentation of their fence.
  FNR == 1 { pending = ""; if (inside != "") close(inside); inside = "" }
  { line = $0; indent = match($0, /[^ ]/) - 1; if (indent < 0) indent = length($0); text = substr($0, indent + 1) }
  inside != "" && table && text !~ /^\|/ { close(inside); inside = "" }
  inside != "" && !table && text == "```" { close(inside); inside = ""; next }
  inside != "" { print (substr(line, 1, depth) ~ /^ *$/ ? substr(line, depth + 1) : line) > inside; next }
  text ~ /^<!-- example output(: slow)? -->$/ { pending = "output"; kind = text ~ /slow/ ? "slow" : "run"; next }
  text ~ /^<!-- example(: .*)? -->$/ {
    kind = text; sub(/^<!-- example(: )?/, "", kind); sub(/ -->$/, "", kind)
    if (kind == "") kind = "run"
    pending = "block"; next
  }
  pending == "block" {
    pending = ""
    if (text == "```sh") { inside = start(blocks, kind) ".sh"; table = 0; depth = indent; printf "" > inside; next }
    print where() ": an example mark not followed by a sh block" > errors
  }
  pending == "output" {
    pending = ""
    if (text ~ /^```/) { inside = start(outputs, kind) ".txt"; table = 0; depth = indent; printf "" > inside; next }
    if (text ~ /^\|/) { inside = start(outputs, kind) ".txt"; table = 1; depth = indent; print text > inside; next }
    print where() ": an output mark not followed by a table or a block" > errors
  }
' "${paths[@]}"
[[ -s $tmp/errors ]] && while IFS= read -r line; do fail "$line"; done <"$tmp/errors"
ls "$tmp/blocks"/*.sh >/dev/null 2>&1 || { fail "no block of any page is marked <!-- example -->"; exit 1; }

# --- a scratch copy of what a clone holds, with the program under test
scratch=$tmp/clone
mkdir -p "$scratch"
(cd "$source_dir" && tar -cf - --exclude='./build*' --exclude=./.git --exclude=./runs .) | (cd "$scratch" && tar -xf -)
mkdir -p "$scratch/build"
ln -s "$quorlan" "$scratch/build/quorlan"
ln -s "$(dirname "$quorlan")/quorlan_environments" "$scratch/build/quorlan_environments"
before=
git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1 &&
  before=$(git -C "$source_dir" status --porcelain 2>/dev/null)

# What a failed block says when a tool it needs is missing.
missing_tool() {
  grep -m 1 -E "no python3 with|No module named|command not found|GNU parallel is not installed|neither CBC nor GLPK|no (cbc|glpsol)" "$1"
}

# --- run the blocks in order
: >"$tmp/printed"
failures_before=$failures
for block in "$tmp/blocks"/*.sh; do
  base=${block%.sh}
  kind=$(cat "$base.kind")
  where=$(cat "$base.where")
  case $kind in
    "as in .ci/run")
      while IFS= read -r line; do
        grep -qxF -- "$line" <(sed 's/^ *//' "$source_dir/.ci/run") ||
          fail "$where: .ci/run does not run: $line"
      done <"$block"
      continue ;;
    slow) ((all)) || { echo "--- $where: slow, left to --all"; cat "$block" >>"$tmp/slow.sh"; continue; } ;;
    from\ \"*\")
      text=${kind#from \"}
      text=${text%\"}
      content=$(cat "$block")
      [[ $content == *"$text"* ]] || { fail "$where: the block holds no '$text'"; continue; }
      printf '%s\n' "$text${content#*"$text"}" >"$block" ;;
    run) ;;
    *) fail "$where: unknown mark '$kind'"; continue ;;
  esac
  echo "--- $where:"
  cat "$block"
  (cd "$scratch" && bash -e "$block") >"$base.out" 2>&1
  status=$?
  cat "$base.out" >>"$tmp/printed"
  if ((status != 0)); then
    reason=$(missing_tool "$base.out") && skip "$where: $reason"
    fail "$where: the example stopped with status $status:"
    cat "$base.out"
  fi
done
((failures == failures_before)) && pass "the examples ran"

# --- what the pages show as printed
for output in "$tmp/outputs"/*.txt; do
  [[ -e $output ]] || continue
  base=${output%.txt}
  [[ $(cat "$base.kind") == slow ]] && ((!all)) && continue
  missing=0
  while IFS= read -r line; do
    [[ -z $line ]] && continue
    grep -qxF -- "$line" "$tmp/printed" || { fail "$(cat "$base.where"): not printed by the examples: $line"; missing=1; }
  done <"$output"
  ((missing == 0)) && pass "$(cat "$base.where"): printed as shown"
done

# --- the docs' figures and tables: each one a page shows is made by an
# example, found by its name under runs/
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'; }
shown=$(cat "${paths[@]}" | grep -oE 'figures/[A-Za-z0-9_.-]+' | sed 's|^figures/||' | sort -u)
for copy in "$source_dir"/docs/figures/*; do
  [[ -e $copy ]] && ! grep -qxF -- "${copy##*/}" <<<"$shown" && fail "docs/figures/${copy##*/} is shown by no page"
done
while IFS= read -r name; do
  [[ -z $name ]] && continue
  copy=$source_dir/docs/figures/$name
  made=$(find "$scratch/runs" -name "$name" -type f 2>/dev/null)
  if [[ -z $made ]]; then
    if ((!all)) && grep -qF -- "$name" "$tmp/slow.sh" 2>/dev/null; then
      echo "--- docs/figures/$name: made by a slow example, left to --all"
    else
      fail "docs/figures/$name: no example makes it"
    fi
    continue
  fi
  if (($(wc -l <<<"$made") > 1)); then fail "docs/figures/$name: the examples make it twice: $made"; continue; fi
  if [[ -n $out ]]; then
    mkdir -p "$out" && cp "$made" "$out/$name" && echo "made $out/$name"
  elif [[ ! -e $copy ]]; then
    fail "docs/figures/$name is shown but not there (run_examples.sh --out docs/figures makes it)"
  elif [[ $name == *.tex ]]; then
    if cmp -s <(tail -n +2 "$copy") <(tail -n +2 "$made"); then pass "docs/figures/$name: as the example makes it"
    else fail "docs/figures/$name differs from the example's:"; diff <(tail -n +2 "$copy") <(tail -n +2 "$made") | head -20
    fi
  elif [[ $name == *.png ]]; then
    if [[ $(png_size "$copy") == "$(png_size "$made")" ]]; then pass "docs/figures/$name: $(png_size "$made") as the example makes it"
    else fail "docs/figures/$name is $(png_size "$copy"), the example makes $(png_size "$made")"
    fi
  else
    fail "docs/figures/$name: neither a table (.tex) nor a figure (.png)"
  fi
done <<<"$shown"

# --- nothing written into the source tree
if [[ -n $before || -d $source_dir/.git || -f $source_dir/.git ]]; then
  after=$(git -C "$source_dir" status --porcelain 2>/dev/null)
  if [[ -n $out && $out == "$source_dir"/* ]]; then :
  elif [[ $after == "$before" ]]; then pass "the source tree is as it was"
  else fail "the examples changed the source tree:"; diff <(echo "$before") <(echo "$after")
  fi
fi

echo "examples: $failures failed"
((failures == 0))
