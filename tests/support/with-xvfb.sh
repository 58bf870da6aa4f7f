#!/usr/bin/env bash
# with-xvfb.sh <command> [args...]
# Runs the command on a private Xvfb server (1280 x 1024 x 24) and answers
# its exit code. The server picks a free display itself (-displayfd), so
# servers started at the same time never take the same number. A loaded
# machine may be slow to start it: it is waited for up to a quarter of the
# test's timeout (FONDO_TEST_TIMEOUT).
set -u
out=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out" 2>/dev/null &
server=$!
end=$((SECONDS + ${FONDO_TEST_TIMEOUT:-300} / 4))
while [ "$SECONDS" -lt "$end" ]; do
  [ -s "$out" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
display=$(tr -dc '0-9' <"$out")
rm -f "$out"
if [ -z "$display" ]; then
  echo "with-xvfb: Xvfb did not start" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$@"
rc=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $rc
