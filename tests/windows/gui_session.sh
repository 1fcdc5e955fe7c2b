#!/usr/bin/env bash
# One end-to-end session of a Windows program under Wine, on the X display
# of the caller (Xvfb in CI): the program starts in a Wine virtual desktop,
# the driver works its window and checks what it shows, a screenshot of the
# desktop is taken while the window still shows the results, then the driver
# closes the window and checks that the program ended with 0.
#
# Usage: gui_session.sh --wine WINE64 --driver DRIVER.exe --scenario NAME
#                       --screenshot FILE.png [--cwd DIR] PROGRAM.exe
# WINEPREFIX (and WINEDEBUG...) come from the environment.
set -euo pipefail

wine= driver= scenario= screenshot= cwd= program=
while [ $# -gt 0 ]; do
  case $1 in
    --wine) wine=$2; shift 2 ;;
    --driver) driver=$2; shift 2 ;;
    --scenario) scenario=$2; shift 2 ;;
    --screenshot) screenshot=$2; shift 2 ;;
    --cwd) cwd=$2; shift 2 ;;
    -*) echo "gui_session: unknown option $1" >&2; exit 2 ;;
    *) program=$1; shift ;;
  esac
done
[ -n "$wine" ] && [ -n "$driver" ] && [ -n "$scenario" ] && [ -n "$screenshot" ] && [ -n "$program" ] \
  || { echo "gui_session: missing arguments" >&2; exit 2; }
[ -n "${DISPLAY:-}" ] || { echo "gui_session: no X display (run under xvfb-run)" >&2; exit 1; }
command -v import >/dev/null || { echo "gui_session: import not found (package imagemagick)" >&2; exit 1; }

# The program runs from --cwd (its working directory), the driver from anywhere.
[ -z "$cwd" ] || cd "$cwd"
"$wine" explorer /desktop=Default,1280x800 "$program" >/dev/null 2>&1 &

# Now and then Wine fails to start a program at all: it exits at once with a
# failure status and has printed nothing. A driver start that ends so is tried
# again, up to three times in all (as cmake/toolchains/wine-run.sh does for the
# test programs); a driver that printed anything keeps its outcome.
shot_taken=no
for attempt in 1 2 3; do
  coproc DRIVER { "$wine" "$driver" "$scenario" 2>&1; }
  driver_pid=$DRIVER_PID
  exec {from_driver}<&"${DRIVER[0]}" {to_driver}>&"${DRIVER[1]}"
  printed=no
  while IFS= read -r line <&"$from_driver"; do
    printed=yes
    line=${line%$'\r'}
    echo "$line"
    if [ "$line" = ready ]; then
      mkdir -p "$(dirname "$screenshot")"
      sleep 1  # the last repaint
      import -window root "$screenshot" && shot_taken=yes
      echo "screenshot: $screenshot"
      echo go >&"$to_driver"
    fi
  done
  status=0
  wait "$driver_pid" || status=$?
  exec {from_driver}<&- {to_driver}>&-
  if [ "$status" -eq 0 ] || [ "$printed" = yes ] || [ "$attempt" -eq 3 ]; then break; fi
  echo "gui_session: Wine did not start the driver (status $status); starting it again"
  sleep 1
done
[ "$shot_taken" = yes ] || { echo "gui_session: no screenshot taken"; status=1; }
exit "$status"
