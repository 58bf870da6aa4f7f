#!/usr/bin/env bash
# run-batch.sh <test program> --gtest_filter=<suite.case>:<suite.case>... [args...]
# Runs a batch of cases (cmake/FondoTestBatches.cmake) and answers the
# program's exit code, or 1 when it exited 0 but some case of the filter
# reported no result (the program ended early, e.g. a case called exit(0)):
# those cases are named.
set -u
program=$1
shift
filter=${1#--gtest_filter=}
out=$(mktemp)
trap 'rm -f "$out"' EXIT
"$program" "$@" | tee "$out"
rc=${PIPESTATUS[0]}
# A case's result line: "[       OK ] Suite.Case (5 ms)", "[  FAILED  ]
# Suite.Case, where GetParam() = 1 (5 ms)", "[  SKIPPED ] Suite.Case (0 ms)".
missing=$(awk -v cases="$filter" '
  BEGIN { n = split(cases, c, ":") }
  /^\[ *(OK|FAILED|SKIPPED) *\] [^ ,]+[ ,]/ {
    name = $0
    sub(/^\[[^]]*\] /, "", name)
    sub(/[ ,].*/, "", name)
    got[name] = 1
  }
  END { for (i = 1; i <= n; ++i) if (!(c[i] in got)) print "  " c[i] }' "$out")
if [ -n "$missing" ]; then
  echo "run-batch: the test program ended (exit code $rc) before these cases reported a result:"
  echo "$missing"
  [ "$rc" -eq 0 ] && rc=1
fi
exit "$rc"
