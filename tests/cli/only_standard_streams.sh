#!/usr/bin/env bash
# Runs the command with no open file but standard input, output and error,
# whatever the caller has open, so that a limit on open files means the same
# to it in any test harness.
#   only_standard_streams.sh <command...>
for fd in /proc/self/fd/*; do
  n=${fd##*/}
  [ "$n" -gt 2 ] 2>/dev/null && eval "exec $n>&-" 2>/dev/null
done
exec "$@"
