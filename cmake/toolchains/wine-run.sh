#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest and for GoogleTest's listing of
# the cases: wine-run.sh <wine64> <program> [arguments...].
#
# Now and then Wine fails to start a program at all: it exits at once with a
# failure status and has printed nothing. Such a start is tried again, up to
# three times. A program that started and printed anything keeps its own
# outcome, so a real test failure is never retried here.
wine=$1
shift
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2 3; do
  "$wine" "$@" >"$out" 2>"$err"
  status=$?
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$attempt" -eq 3 ]; then
    cat "$out"
    cat "$err" >&2
    exit "$status"
  fi
  sleep 1
done
