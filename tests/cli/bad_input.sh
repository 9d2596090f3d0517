#!/usr/bin/env bash
# Runs quorlan on every refused command line and instance of a case table, as
# a user would, each in a fresh folder that already holds the logs of a
# previous run with the same arguments.
#
#   bad_input.sh <quorlan> <cases.tsv> <fixture dir> <bundled data dir> [case name]
#
# A case passes when the run ends with the expected status within the time
# limit, prints the expected line on standard output and one line matching
# the pattern on standard error (each where the case expects one, nothing
# else), and leaves every file and folder of the run folder byte for byte as
# it was.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
quorlan=$(realpath "$1")
cases=$2
fixtures=$3
bundled=$4
only=${5:-}
time_limit=20

failures=0
passed=0
skipped=0

fail() {
  echo "FAIL $name: $*"
  failures=$((failures + 1))
}

fixture_path() {
  if [ -f "$fixtures/$1" ]; then echo "$fixtures/$1"; else echo "$bundled/$1"; fi
}

# The arguments after the named options (each --name=value, or --name and
# its value; "--" ends them).
positional() {
  while [ $# -gt 0 ] && [[ $1 == --* ]]; do
    if [ "$1" = -- ]; then shift; break; fi
    if [[ $1 == *=* ]]; then shift; else shift 2 || shift; fi
  done
  printf '%s\n' "$@"
}

# The two log names a run with these arguments and no option would append
# to, as the program composes them (atof and atoi on the arguments).
log_names() {
  awk -v degree="${2-}" -v period="${3-}" -v rate="${4-}" -v instance="${1-}" 'BEGIN {
    tail = sprintf("_D_%.2f_S_%d_Evap_%.2f_%s.txt", degree + 0, int(period + 0), rate + 0, instance)
    print "Performance" tail
    print "Diversity" tail
  }'
}

# Every path in the folder with the checksum of each file's bytes.
snapshot() {
  (cd "$1" && find . -mindepth 1 -printf '%y %m %p\n' | sort &&
    find . -type f -readable -exec sha256sum {} + | sort -k2)
}

# Lines in a file, counting a last line without its line end.
line_count() {
  local n
  n=$(wc -l < "$1")
  if [ -s "$1" ] && [ -n "$(tail -c 1 "$1")" ]; then n=$((n + 1)); fi
  echo "$n"
}

# A field with %LONGn% in it: n letters "a" in its place.
expand() {
  local text=$1
  while [[ $text =~ %LONG([0-9]+)% ]]; do
    text=${text/"${BASH_REMATCH[0]}"/$(printf 'a%.0s' $(seq "${BASH_REMATCH[1]}"))}
  done
  printf '%s' "$text"
}

while IFS=$'\t' read -r name setup arguments want_stdout want_stderr want_status; do
  case $name in '' | '#'*) continue ;; esac
  [ -n "$only" ] && [ "$name" != "$only" ] && continue
  setup=$(expand "$setup")
  arguments=$(expand "$arguments")

  args=()
  [ "$arguments" != "-" ] && read -r -a args <<< "$arguments"
  mapfile -t arguments_only < <(positional "${args[@]}")
  instance=${arguments_only[0]-}

  work=$(mktemp -d)
  run_dir="$work/run"
  mkdir "$run_dir"
  skip=""
  environment=()
  limits=()

  IFS=',' read -r -a steps <<< "$setup"
  for step in "${steps[@]}"; do
    case $step in
      none) ;;
      file:* | unreadable:*)
        mkdir -p "$run_dir/$(dirname "$instance")"
        cp "$(fixture_path "${step#*:}")" "$run_dir/$instance"
        if [ "${step%%:*}" = unreadable ]; then
          chmod 000 "$run_dir/$instance"
          [ -r "$run_dir/$instance" ] && skip="the file stays readable to this user"
        fi
        ;;
      directory) mkdir -p "$run_dir/$instance" ;;
      dir:*) mkdir -p "$run_dir/${step#dir:}" ;;
      fifo:*) mkfifo "$run_dir/${step#fifo:}" ;;
      symlink:*)
        link=${step#symlink:}
        ln -s "${link#*>}" "$run_dir/${link%%>*}"
        ;;
      env:*) environment+=("${step#env:}") ;;
      text:*) printf 'notes of mine\n' > "$run_dir/${step#text:}" ;;
      hardlink:*)
        link=${step#hardlink:}
        [ -e "$run_dir/${link#*>}" ] || printf 'previous run\n' > "$run_dir/${link#*>}"
        ln "$run_dir/${link#*>}" "$run_dir/${link%%>*}"
        ;;
      limit:*)
        limits+=("${step#limit:}")
        # A sanitizer's shadow memory does not fit a small address space.
        [[ $step == limit:--as=* ]] && grep -qaE '__asan_|__tsan_' "$quorlan" &&
          skip="a sanitized build cannot start under an address-space limit"
        ;;
      *) echo "bad setup '$step' in case $name"; exit 2 ;;
    esac
  done

  if [ -n "$skip" ]; then
    echo "skip $name: $skip"
    skipped=$((skipped + 1))
    chmod -R u+rwx "$work"
    rm -rf "$work"
    continue
  fi

  # The logs of a previous run with these arguments, wherever their folder exists.
  while read -r log; do
    if [ -d "$run_dir/$(dirname "$log")" ] && [ ! -e "$run_dir/$log" ]; then
      printf 'previous run of %s\n1234.50\n\nStatistical results\n' "$log" > "$run_dir/$log"
    fi
  done < <(log_names "${arguments_only[@]}")
  # And the logs of an ordinary run on the same instance, in the run folder.
  for log in Performance_D_0.10_S_10_Evap_0.02_instance.tsp.txt \
             Diversity_D_0.10_S_10_Evap_0.02_instance.tsp.txt; do
    [ -e "$run_dir/$log" ] || printf 'an earlier run\n17.00\n' > "$run_dir/$log"
  done

  before=$(snapshot "$run_dir")
  limited=()
  [ ${#limits[@]} -gt 0 ] && limited=(bash "$here/only_standard_streams.sh" prlimit "${limits[@]}")
  (cd "$run_dir" && exec env "${environment[@]}" timeout "$time_limit" "${limited[@]}" "$quorlan" "${args[@]}" \
    > "$work/stdout" 2> "$work/stderr" < /dev/null)
  status=$?
  after=$(snapshot "$run_dir")

  errors_before=$failures
  if [ "$status" -eq 124 ]; then
    fail "did not end within $time_limit s"
  elif [ "$status" -ne "$want_status" ]; then
    fail "exit status $status, expected $want_status"
  fi

  out_lines=$(line_count "$work/stdout")
  err_lines=$(line_count "$work/stderr")
  want_out_lines=1 want_err_lines=1
  [ "$want_stdout" = "-" ] && want_out_lines=0
  [ "$want_stderr" = "-" ] && want_err_lines=0
  if [ "$out_lines" -ne "$want_out_lines" ] || [ "$err_lines" -ne "$want_err_lines" ]; then
    fail "printed $out_lines line(s) on standard output and $err_lines on standard error, expected $want_out_lines and $want_err_lines"
  fi
  if [ "$want_stdout" = "-" ]; then
    [ -s "$work/stdout" ] && fail "standard output should be empty"
  elif [ "$(cat "$work/stdout")" != "$want_stdout" ] || [ -n "$(tail -c 1 "$work/stdout")" ]; then
    fail "standard output should be the line '$want_stdout'"
  fi
  if [ "$want_stderr" = "-" ]; then
    [ -s "$work/stderr" ] && fail "standard error should be empty"
  elif ! grep -Eq -- "$want_stderr" "$work/stderr"; then
    fail "standard error does not match /$want_stderr/"
  fi
  if [ "$before" != "$after" ]; then
    fail "the run folder changed:"
    diff <(echo "$before") <(echo "$after") | sed 's/^/    /'
  fi

  if [ "$failures" -ne "$errors_before" ]; then
    echo "    quorlan ${args[*]}"
    sed 's/^/    stdout: /' "$work/stdout" | head -n 5
    sed 's/^/    stderr: /' "$work/stderr" | head -n 5
  else
    passed=$((passed + 1))
  fi

  chmod -R u+rwx "$work"
  rm -rf "$work"
done < "$cases"

echo "bad input: $passed passed, $failures failed, $skipped skipped"
if [ $((passed + failures)) -eq 0 ]; then
  echo "no case ran"
  exit 1
fi
[ "$failures" -eq 0 ]
