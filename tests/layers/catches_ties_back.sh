#!/usr/bin/env bash
# check_includes.sh on a small tree of its own: it must pass the includes
# the order allows and name, by file and line, each one against it.
#
#   catches_ties_back.sh CHECK_INCLUDES
set -euo pipefail

check=${1:?usage: catches_ties_back.sh CHECK_INCLUDES}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{system,environment,genius,colony,stats,driver}

printf '%s\n' '#include <vector>' '#include "colony/colony.h"' '#include "environment/traffic.h"' \
  '#include "genius/tourvex.h"' '#include "driver/quorlan.h"' '#include "environment/matrix.h"' \
  > "$tree/colony/allowed.cpp"
printf '%s\n' '#include "genius/nodral.h"' '#include "driver/random.h"' '#include "environment/kept.h"' \
  '#include "system/file_bytes.h"' > "$tree/environment/allowed.h"
printf '%s\n' '#include "colony/colony.h"' '#include "build_commit.h"' > "$tree/stats/allowed.cpp"
printf '%s\n' '#include "stats/stats.h"' '#include "colony/colony.h"' > "$tree/driver/allowed.cpp"
printf '%s\n' '#include "environment/instance.h"' > "$tree/genius/allowed.cpp"
printf '%s\n' '#include "driver/rand_mirror.h"' > "$tree/driver/random.h"
printf '%s\n' '#include "environment/matrix.h"' > "$tree/driver/random.cpp"
printf '%s\n' '#include "system/folders.h"' '#include "driver/quorlan.h"' > "$tree/system/allowed.cpp"

if ! "$check" "$tree"; then
  echo "FAIL: allowed includes refused"
  exit 1
fi

printf '%s\n' '#include "colony/colony.h"' '  #  include "driver/console.h"' > "$tree/colony/memory.cpp"
printf '%s\n' '#include "genius/nodral.h"' '#include "genius/tourvex.h"' '#include "colony/colony.h"' \
  > "$tree/environment/traffic.h"
printf '%s\n' '#include "stats/stats.h"' '#include "driver/run.h"' > "$tree/genius/ring.cpp"
printf '%s\n' '#include "tests/reference/pheromone.h"' '#include "local.h"' > "$tree/stats/stats.cpp"
printf '%s\n' '#include "driver/rand_mirror.h"' '#include "driver/console.h"' > "$tree/driver/random.h"
printf '%s\n' '#include "colony/colony.h"' > "$tree/environment/matrix.cpp"
printf '%s\n' '#include "system/phases.h"' '#include "environment/instance.h"' > "$tree/system/file_bytes.cpp"

expected="system/file_bytes.cpp:2: includes environment/instance.h: system is below environment (order, bottom to top: system environment genius colony stats driver references)
environment/matrix.cpp:1: includes colony/colony.h: the shared base includes only the base
environment/traffic.h:2: includes genius/tourvex.h: environment is below genius (order, bottom to top: system environment genius colony stats driver references)
environment/traffic.h:3: includes colony/colony.h: environment is below colony (order, bottom to top: system environment genius colony stats driver references)
genius/ring.cpp:1: includes stats/stats.h: genius is below stats (order, bottom to top: system environment genius colony stats driver references)
genius/ring.cpp:2: includes driver/run.h: genius is below driver (order, bottom to top: system environment genius colony stats driver references)
colony/memory.cpp:2: includes driver/console.h: colony is below driver (order, bottom to top: system environment genius colony stats driver references)
stats/stats.cpp:1: includes tests/reference/pheromone.h: tests is not a product folder
stats/stats.cpp:2: includes local.h: names no folder
driver/random.h:2: includes driver/console.h: the shared base includes only the base
10 include(s) against the order"

status=0
found=$("$check" "$tree") || status=$?
if [[ $status -ne 1 || $found != "$expected" ]]; then
  echo "FAIL: status $status, expected 1; the lines were:"
  echo "$found"
  echo "expected:"
  echo "$expected"
  exit 1
fi
echo "every include against the order named"
