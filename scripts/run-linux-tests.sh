#!/usr/bin/env bash
# Runs the Linux suite the way CI does: under a private X server and a private D-Bus session
# with its own gnome-keyring, so credential tests use a real Secret Service and touch nothing of
# the user's. Extra arguments go to ctest (for example -R HubSecurity).
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${ZEVRA_TEST_BUILD:-build/test}"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

status=0
xvfb-run -a -s "-screen 0 1600x1000x24" \
    dbus-run-session -- bash scripts/with-keyring.sh \
    ctest --test-dir "$dir" --output-on-failure -j "${ZEVRA_TEST_JOBS:-$(nproc)}" "$@" || status=$?

# Tests that destroy an owner in the middle of a background job print how long its destructor
# took; the times are shown here rather than asserted.
if grep -qh "^\[destroyed mid-job\]" "$dir"/Testing/Temporary/LastTest*.log 2>/dev/null; then
    echo "Destructors stopping background jobs ($dir):"
    grep -h "^\[destroyed mid-job\]" "$dir"/Testing/Temporary/LastTest*.log | sed 's/^\[destroyed mid-job\] /  /'
fi

exit "$status"
