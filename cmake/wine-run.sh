#!/bin/sh
# Runs one Win32 program of the build under Wine (the cross build's emulator).
#
# Wine's own Linux process has been seen to crash now and then while a program exits, after the
# program itself has finished: the process then dies of signal 11 (exit status 139). A crash of
# the Windows program itself ends with its exception code instead, so it is not affected. Only
# that one case is run a second time, and the run says so.
wine "$@"
status=$?
if [ "$status" -eq 139 ]; then
    echo "wine-run: Wine itself crashed (exit status 139); running the program once more" >&2
    wine "$@"
    status=$?
fi
exit "$status"
