#!/bin/sh
# The Wine session of a test run: wine_session.sh start | stop, with WINEPREFIX set.
#
# start boots the prefix on first use (that takes a while once) and leaves one persistent
# wineserver running, so that each test program starts in a fraction of a second; stop ends
# that wineserver and every Wine process of the prefix.
set -eu
: "${WINEPREFIX:?WINEPREFIX must be set}"
export WINEDEBUG="${WINEDEBUG:--all}"

case "${1:-}" in
start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wine_session: booting a new Wine prefix in $WINEPREFIX"
        mkdir -p "$WINEPREFIX"
        # Wine's helper processes outlive wineboot; they must not hold the test's output. The
        # boot is over when its wineserver has saved the registry and gone.
        wineboot -i </dev/null >/dev/null 2>&1
        wineserver -w
    fi
    # A server left by an interrupted run would not be persistent: replace it.
    wineserver -k </dev/null >/dev/null 2>&1 || true
    wineserver -p </dev/null >/dev/null 2>&1
    # The first program of a session starts Wine's service processes, which stay for the
    # session and keep that program's output open: start them here, without ours.
    wine cmd.exe /c exit 0 </dev/null >/dev/null 2>&1
    echo "wine_session: wineserver running for $WINEPREFIX"
    ;;
stop)
    wineserver -k </dev/null >/dev/null 2>&1 || true
    echo "wine_session: wineserver stopped"
    ;;
*)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
