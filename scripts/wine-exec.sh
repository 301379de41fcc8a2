#!/usr/bin/env bash
# CTest's emulator for the Windows programs: runs one under Wine, in the prefix that
# scripts/run-windows-tests.sh prepared, with a time limit so nothing can hang a CI run.
if [ -z "${WINEPREFIX:-}" ] || [ ! -f "$WINEPREFIX/.zevra-prefix" ]; then
    echo "No prepared Wine prefix in WINEPREFIX: run the Windows suite through scripts/run-windows-tests.sh" >&2
    exit 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
exec timeout -k 5 "${ZEVRA_WINE_TIMEOUT:-300}" wine "$@"
