#!/bin/sh
# Starts the window on a virtual X display, checks that it is still running
# after a while, then asks it to end as a logout does (SIGTERM) and expects an
# orderly exit. The program runs as a copy in a folder of its own whose
# settings send the update check to a loopback port where nobody answers.
# Usage: window_smoke_test.sh XVFB_RUN PROGRAM
set -u
xvfb_run=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cp "$2" "$folder/brindlewick"
printf '[update]\r\nUpdateBase=http://127.0.0.1:1/\r\n' >"$folder/settings.ini"
"$xvfb_run" -a sh -c '
  "$1" &
  pid=$!
  sleep 3
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "the window ended on its own (status $?)" >&2
    exit 1
  fi
  kill -TERM "$pid"
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    echo "the window did not close on SIGTERM" >&2
    exit 1
  fi
  wait "$pid"
  status=$?
  [ $status -eq 0 ] || echo "the window ended with status $status" >&2
  exit $status
' smoke "$folder/brindlewick"
