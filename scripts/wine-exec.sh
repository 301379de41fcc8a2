#!/usr/bin/env bash
# CTest's emulator for the Windows programs: runs one under Wine, in the prefix that
# scripts/run-windows-tests.sh prepared for it, with a time limit so nothing can hang a CI run.
# A test holds one of the run's prefixes (CTest's resource "wine_prefix": "id:<n>,slots:1"); a
# program started without one (test discovery) uses WINEPREFIX.
if [ -n "${CTEST_RESOURCE_GROUP_0_WINE_PREFIX:-}" ] && [ -n "${ZEVRA_WINE_PREFIX_BASE:-}" ]; then
    id="${CTEST_RESOURCE_GROUP_0_WINE_PREFIX#id:}"
    export WINEPREFIX="$ZEVRA_WINE_PREFIX_BASE${id%%,*}"
fi
if [ -z "${WINEPREFIX:-}" ] || [ ! -f "$WINEPREFIX/.zevra-prefix" ]; then
    echo "No prepared Wine prefix in WINEPREFIX: run the Windows suite through scripts/run-windows-tests.sh" >&2
    exit 2
fi
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
exec timeout -k 5 "${ZEVRA_WINE_TIMEOUT:-300}" wine "$@"
