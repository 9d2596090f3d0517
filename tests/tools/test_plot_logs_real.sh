#!/usr/bin/env bash
# plot_logs draws real logs of the program: one run, two appended runs, the
# diversity log; and real traces with their bands, labelled, at the print
# presets and as PDF; the images exist in the asked format and pixel size
# (their pixels are not compared).
#
#   test_plot_logs_real.sh QUORLAN SOURCE-DIR

set -u
quorlan=$(readlink -f "$1")
source_dir=$(readlink -f "$2")
plot_logs=$source_dir/tools/plot_logs

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# png_size FILE: "WIDTHxHEIGHT" from the PNG header; fails if not a PNG.
png_size() {
  [[ -f $1 && $(od -An -tx1 -N8 "$1" | tr -d ' \n') == 89504e470d0a1a0a ]] || return 1
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%dx%d", (($1 * 256 + $2) * 256 + $3) * 256 + $4, (($5 * 256 + $6) * 256 + $7) * 256 + $8 }'
}

cp "$source_dir/data/eil51.tsp" .
if ! QUORLAN_TRACE=trace.csv "$quorlan" eil51.tsp 0.1 1 0.02 >console.log 2>&1 ||
   ! QUORLAN_TRACE=other.csv "$quorlan" eil51.tsp 0.1 1 0.2 >>console.log 2>&1; then
  echo "FAIL: quorlan eil51.tsp 0.1 1 0.02 or 0.2 failed: $(tail -n 3 console.log)"
  exit 1
fi
performance=Performance_D_0.10_S_1_Evap_0.02_eil51.tsp.txt
diversity=Diversity_D_0.10_S_1_Evap_0.02_eil51.tsp.txt
# A second run with the same arguments appends the same text again.
mkdir appended
cat $performance $performance >appended/$performance

"$plot_logs" $performance -o first.png >out.txt 2>&1
status=$?
if ((status == 3)); then
  echo "SKIP: $(cat out.txt)"
  exit 77
fi

# case | arguments | output (\n between lines) | images: NAME=WIDTHxHEIGHT,
# NAME=WIDTHx (the height grows with the legend), NAME=svg, NAME=pdf, or
# !NAME for one that must not be written
while IFS='|' read -r case args expected images; do
  rm -f ./*.png ./*.svg ./*.pdf
  eval "arguments=($args)"
  expected=$(printf '%b' "$expected")
  output=$("$plot_logs" "${arguments[@]}" 2>&1)
  status=$?
  problems=
  for image in $images; do
    name=${image%=*} size=${image#*=}
    if [[ $image == !* ]]; then
      [[ ! -e ${image#!} ]] || problems+=" ${image#!} was written;"
    elif [[ $size == svg ]]; then
      head -c 400 "$name" 2>/dev/null | grep -q '<svg' || problems+=" $name is not an SVG;"
    elif [[ $size == pdf ]]; then
      [[ $(head -c 5 "$name" 2>/dev/null) == %PDF- ]] || problems+=" $name is not a PDF;"
    elif [[ $size == *x ]]; then
      [[ $(png_size "$name") == "$size"* ]] ||
        problems+=" $name is $(png_size "$name" || echo "not a PNG"), not ${size}...;"
    elif [[ $(png_size "$name") != "$size" ]]; then
      problems+=" $name is $(png_size "$name" || echo "not a PNG"), not $size;"
    fi
  done
  if ((status != 0)) || [[ $output != "$expected" ]]; then
    fail "$case: status $status, output '$output', expected '$expected'"
  elif [[ -n $problems ]]; then
    fail "$case:$problems"
  else
    pass "$case"
  fi
done <<'EOF'
default name and size|$performance|wrote offline-performance.png: 1 curve|offline-performance.png=1200x500
two appended runs, a curve each|appended/$performance -o two.png|wrote two.png: 2 curves|two.png=1200x500
appended runs, one curve per log|appended/$performance --by log -o last.png|wrote last.png: 1 curve|last.png=1200x500
two logs|$performance appended/$performance -o three.png|wrote three.png: 3 curves|three.png=1200x500
asked size|$performance --size 800x600 -o small.png|wrote small.png: 1 curve|small.png=800x600
SVG beside the PNG|$performance --svg -o both.png|wrote both.png: 1 curve\nwrote both.svg: 1 curve|both.png=1200x500 both.svg=svg
SVG alone|$performance -o only.svg|wrote only.svg: 1 curve|only.svg=svg !only.png
diversity log, with the hint to use traces|$diversity|plot_logs: note: a diversity log holds each trial's diversity averaged with two decimals, so its boxes are nearly flat; a trace (QUORLAN_TRACE=trace.csv) holds every trial's diversity in full\nwrote diversity.png: 1 curve|diversity.png=1200x500
trace with its sd band|trace.csv -o band.png|wrote band.png: 1 curve|band.png=1200x500
two traces, IQR bands and every trial|trace.csv other.csv --band iqr --trials -o trials.png|wrote trials.png: 2 curves|trials.png=1200x500
trace without a band, beside a log|trace.csv $performance --band none --svg -o plain.png|wrote plain.png: 2 curves\nwrote plain.svg: 2 curves|plain.png=1200x500 plain.svg=svg
diversity of two traces|trace.csv other.csv --measure diversity -o div.png|wrote div.png: 2 curves|div.png=1200x500
PDF alone|trace.csv -o band.pdf|wrote band.pdf: 1 curve|band.pdf=pdf !band.png
labelled traces for one column, PDF beside|slow=trace.csv fast=other.csv --preset column --pdf -o column.png|wrote column.png: 2 curves\nwrote column.pdf: 2 curves|column.png=1050x column.pdf=pdf
labelled log and trace across a page|log=$performance trace=trace.csv --preset page -o page.png|wrote page.png: 2 curves|page.png=2160x
diversity IQR bands across a page|trace.csv other.csv --measure diversity --band iqr --preset page -o div.pdf|wrote div.pdf: 2 curves|div.pdf=pdf
a column's size in pixels|trace.csv other.csv --size 600x300 -o small-band.png|wrote small-band.png: 2 curves|small-band.png=600x300
EOF

# A trace cut short is refused with one line naming it, and nothing is drawn.
head -n 200 trace.csv >cut.csv
cp trace.csv-metadata.json cut.csv-metadata.json
output=$("$plot_logs" trace.csv cut.csv -o cut.png 2>&1)
status=$?
[[ $status == 2 && $output == "plot_logs: cut.csv:201: the trace is cut short: 199 rows of the 3000"* &&
   $(wc -l <<<"$output") == 1 && ! -e cut.png ]] &&
  pass "a trace cut short is refused" || fail "cut trace: status $status, output '$output'"

description=$("$plot_logs" --check appended/$performance $diversity)
expected="appended/$performance: performance log, 2 runs, 100 iterations, change period 1, mean "
[[ $description == "$expected"* && $description == *"$diversity: diversity log, 1 run, 100 iterations"* ]] &&
  pass "the real logs are described" || fail "described as: $description"

echo "$failures failed"
((failures == 0))
