#!/usr/bin/env bash
# with-xvfb.sh [--wm <window manager>] <command> [args...]
# Runs the command on a private Xvfb server (1280 x 1024 x 24) and answers
# its exit code. The server picks a free display itself (-displayfd), so
# servers started at the same time never take the same number. A loaded
# machine may be slow to start it: it is waited for up to a quarter of the
# test's timeout (FONDO_TEST_TIMEOUT). With --wm, the window manager runs on
# the server first (the command starts once it manages the screen) and is
# named in FONDO_WM in the command's environment.
set -u
wm=""
if [ "${1:-}" = "--wm" ]; then
  wm=$2
  shift 2
fi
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
manager=""
if [ -n "$wm" ]; then
  log=$(mktemp)
  starts=0
  # Managing: the root window names the manager's check window. One that
  # ended at its start is started again (three times at most).
  until DISPLAY=":$display" xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if [ -z "$manager" ] || ! kill -0 "$manager" 2>/dev/null; then
      starts=$((starts + 1))
      if [ "$starts" -gt 3 ]; then
        echo "with-xvfb: $wm did not start:" >&2
        cat "$log" >&2
        kill "$server" 2>/dev/null
        exit 1
      fi
      DISPLAY=":$display" "$wm" >"$log" 2>&1 &
      manager=$!
    fi
    if [ "$SECONDS" -ge "$end" ]; then
      echo "with-xvfb: $wm did not start in time" >&2
      kill "$manager" "$server" 2>/dev/null
      exit 1
    fi
    sleep 0.05
  done
  rm -f "$log"
fi
DISPLAY=":$display" QT_QPA_PLATFORM=xcb FONDO_WM="${wm##*/}" "$@"
rc=$?
[ -n "$manager" ] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $rc
