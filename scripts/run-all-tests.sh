#!/usr/bin/env bash
# "make test": every suite, one phase after the other (never two builds or runs side by side on a
# small machine). Set-up comes first and whole, so no suite skips a test for want of a tool a later
# phase would install (the Linux suites build Windows executables with MinGW, for instance). A
# failed build skips only its own suite; every other suite still runs, and the command fails when
# anything did. Each phase's time is listed at the end.
set -uo pipefail
cd "$(dirname "$0")/.."

names=()
times=()
results=()
status=0
run_start=$SECONDS

# phase <name> <command...>: runs one phase, keeps its time and result. Returns the command's status.
phase()
{
    local name="$1"; shift
    local start=$SECONDS rc=0
    echo
    echo "==> $name…"
    "$@" || rc=$?
    names+=("$name")
    times+=($((SECONDS - start)))
    if [ "$rc" -eq 0 ]; then results+=("ok"); else results+=("FAILED"); status=1; fi
    return "$rc"
}

skipped() { names+=("$1"); times+=(0); results+=("skipped: its build failed"); }

summary()
{
    local i total=$((SECONDS - run_start))
    echo
    echo "Phase times:"
    for i in "${!names[@]}"; do
        printf '  %-52s %3d:%02d  %s\n' "${names[$i]}" $((times[i] / 60)) $((times[i] % 60)) "${results[$i]}"
    done
    printf '  %-52s %3d:%02d\n' "Total" $((total / 60)) $((total % 60))
}
trap summary EXIT

if ! phase "Set-up: Debian packages, MinGW libraries (once)" bash scripts/setup-windows.sh; then
    exit 1
fi

if phase "Linux tree, AddressSanitizer (build/test)" \
        bash scripts/build-linux.sh build/test -DCMAKE_BUILD_TYPE=Debug -DZEVRA_SANITIZE=ON; then
    # The Linux suite's install test needs the Debian package; there a missing one fails.
    phase "Debian package (build/package)" bash scripts/build-package-linux.sh build/package
    phase "Linux suite, AddressSanitizer" env ZEVRA_REQUIRE_PACKAGES=1 bash scripts/run-linux-tests.sh
else
    skipped "Linux suite, AddressSanitizer"
fi

if phase "Linux tree, ThreadSanitizer (build/tsan)" \
        bash scripts/build-linux.sh build/tsan -DCMAKE_BUILD_TYPE=Debug -DZEVRA_SANITIZE_THREAD=ON; then
    phase "Linux suite, ThreadSanitizer" bash scripts/run-tsan-tests.sh
else
    skipped "Linux suite, ThreadSanitizer"
fi

if phase "Windows tree, MinGW-w64 (build/windows)" bash scripts/build-windows.sh build/windows; then
    phase "Windows suite under Wine" bash scripts/run-windows-tests.sh
else
    skipped "Windows suite under Wine"
fi

exit "$status"
