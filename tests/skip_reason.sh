#!/usr/bin/env bash
# Runs a test's command and passes its output and status on. When the test
# is skipped (status 77), the reason it printed on a "SKIP: reason" line is
# kept in NOTE, and ctest prints every such note after its summary
# (tests/report_skipped.sh), where ctest itself shows only "Skipped".
#
#   skip_reason.sh NOTE COMMAND [ARGUMENT...]
#   skip_reason.sh NOTE --skip REASON     a test that configure knew cannot run
note=$1
shift
if [[ ${1-} == --skip ]]; then
  mkdir -p "$(dirname "$note")"
  echo "SKIP: $2"
  echo "$2" >"$note"
  exit 77
fi
output=$(mktemp)
"$@" 2>&1 | tee "$output"
status=${PIPESTATUS[0]}
if ((status == 77)); then
  mkdir -p "$(dirname "$note")"
  reason=$(grep -m 1 -E '^SKIP(PED)?: ' "$output" | sed -E 's/^SKIP(PED)?: //')
  echo "${reason:-no reason given}" >"$note"
fi
rm -f "$output"
exit "$status"
