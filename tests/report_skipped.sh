#!/bin/sh
# Prints, after ctest's summary, each skipped test with the reason it gave
# (kept by tests/skip_reason.sh in NOTES, one file per test).
#
#   report_skipped.sh NOTES
notes=$1
[ -d "$notes" ] || exit 0
first=yes
for note in "$notes"/*; do
  [ -f "$note" ] || continue
  if [ $first = yes ]; then
    echo "Skipped, and why:"
    first=no
  fi
  printf '\t%s: %s\n' "${note##*/}" "$(cat "$note")"
done
exit 0
