#!/usr/bin/env bash
# check_the_batch_runner.sh <run-batch.sh> <batch_probe>
# The batch runner passes a batch whose cases all passed, fails one where a
# case failed, and fails one whose program ended early with exit code 0,
# naming each case that reported no result and no other.
set -u
runner=$1
probe=$2
failures=0
check() {  # <what> <expected: pass|fail> <filter> [named...] [-- not named...]
  local what=$1 expect=$2 filter=$3
  shift 3
  local out rc
  out=$("$runner" "$probe" "--gtest_filter=$filter" 2>&1)
  rc=$?
  if { [ "$expect" = pass ] && [ $rc -ne 0 ]; } || { [ "$expect" = fail ] && [ $rc -eq 0 ]; }; then
    echo "$what: exit code $rc, expected to $expect:"
    echo "$out"
    failures=$((failures + 1))
  fi
  local named=yes
  for name in "$@"; do
    if [ "$name" = -- ]; then
      named=no
      continue
    fi
    local listed=no
    printf '%s\n' "$out" | sed -n '/^run-batch:/,$p' | grep -qxF "  $name" && listed=yes
    if [ "$listed" != "$named" ]; then
      echo "$what: $name listed as not reported: $listed, expected: $named:"
      echo "$out"
      failures=$((failures + 1))
    fi
  done
}
check "all passed" pass "Probe.Passes:Probe.PassesToo" -- Probe.Passes Probe.PassesToo
check "a case failed" fail "Probe.Passes:Planted/ProbeParam.Fails/0" -- Probe.Passes Planted/ProbeParam.Fails/0
check "ended early" fail "Probe.Passes:Probe.EndsTheProgram:Probe.PassesToo" \
  Probe.EndsTheProgram Probe.PassesToo -- Probe.Passes
check "a case not in the program" fail "Probe.Passes:Probe.Missing" Probe.Missing -- Probe.Passes
[ $failures -eq 0 ]
