#!/bin/sh
# The one wineserver of the Windows stub's tests: "start PREFIX" makes the
# prefix when it is new (wine's first start takes about 20 s) and leaves a
# server running for the whole run, "stop PREFIX" ends it. Headless: no
# display, wine's messages off.
set -eu
[ $# -eq 2 ] || { echo "usage: wine-server.sh start|stop PREFIX" >&2; exit 2; }
WINEPREFIX=$2
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
unset DISPLAY WAYLAND_DISPLAY
case $1 in
  start)
    mkdir -p "$WINEPREFIX"
    # Stays 10 minutes after its last program, should the stop never come.
    # Its output goes nowhere: a server holding the test's output open would
    # keep ctest waiting for the end of it. One already serving this prefix
    # (an earlier run's, still in its 10 minutes) serves this run as well.
    wineserver -p600 </dev/null >/dev/null 2>&1 || true
    wineboot -i >/dev/null 2>&1 ;;
  stop)
    wineserver -k 2>/dev/null || true ;;
  *)
    echo "usage: wine-server.sh start|stop PREFIX" >&2
    exit 2 ;;
esac
