#!/usr/bin/env bash
# Runs the Linux suite built with ThreadSanitizer (build/tsan) the way CI does. Extra arguments go
# to ctest (for example -R DownloadService).
#
# gcc 12's ThreadSanitizer expects the memory layout of older kernels: with the wider address
# randomisation of newer ones it stops at once with "FATAL: ThreadSanitizer: unexpected memory
# mapping" (measured here: fine with 28 random bits, a failure with the 32 that some kernels
# use). The suite therefore runs with address randomisation turned off for its processes
# (setarch -R, inherited by every child). Randomisation does nothing for a test run; without
# setarch (a container that forbids it) the run goes ahead as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${ZEVRA_TSAN_BUILD:-build/tsan}"

# A report fails the test that shows it (exit code 66). Only races entirely inside GLib/GIO are
# suppressed; see the file for why.
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=0 second_deadlock_stack=1 history_size=4 suppressions=$PWD/tests/tsan/suppressions.txt}"

runner=()
if setarch "$(uname -m)" -R true 2>/dev/null; then
    runner=(setarch "$(uname -m)" -R)
fi

# The two whole layout sweeps draw every page and wizard step at four window sizes from fixed
# states, on the message thread alone: under ThreadSanitizer they take six minutes and give it
# nothing to watch (the services and their threads behind those states have tests of their own
# here). They run in the AddressSanitizer suite.
sweeps='^LayoutSweep\.Every(PageAndLibraryState|WizardStep)$'

ZEVRA_TEST_BUILD="$dir" exec "${runner[@]}" bash scripts/run-linux-tests.sh -E "$sweeps" "$@"
