#!/usr/bin/env bash
# Runs one test on an X display of its own, so that tests running side by side
# never share a pointer, a keyboard focus or a stack of windows. The server
# picks a free display number itself (-displayfd), so parallel starts never race.
set -u
fifo=$(mktemp -u /tmp/velmora-display-XXXXXX)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
server=$!
display=""
read -r -t 30 display < "$fifo"
rm -f "$fifo"
if [ -z "$display" ]; then
  echo "run-on-own-display: Xvfb did not start" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
DISPLAY=":$display" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit "$status"
