#!/usr/bin/env bash
# "make test": every suite, each after its own build. Set-up comes first and whole, so no suite
# skips a test for want of a tool a later phase would install (the Linux suites build Windows
# executables with MinGW, for instance). The suites run one after the other, never side by side;
# the ThreadSanitizer and Windows trees are built in the background meanwhile, at the lowest CPU
# priority (nice 19): a suite leaves the cores idle for much of its time (tests waiting on sockets,
# timers, X and Wine), and the builds take only what the tests leave. A failed build skips only its
# own suite; every other suite still runs, and the command fails when anything did. Each phase's
# time is listed at the end (background builds overlap the phases beside them).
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

# The background builds: one after the other, each writing its log and, when it ends, its
# status and time into build/background/<name>.{log,status}.
background="build/background"
rm -rf "$background"
mkdir -p "$background"
background_pid=""

start_background_builds()
{
    (
        build_one()
        {
            local name="$1" start=$SECONDS rc=0; shift
            "$@" >"$background/$name.log" 2>&1 || rc=$?
            echo "$rc $((SECONDS - start))" >"$background/$name.status"
        }
        build_one tsan nice -n 19 bash scripts/build-linux.sh build/tsan -DCMAKE_BUILD_TYPE=Debug -DZEVRA_SANITIZE_THREAD=ON
        build_one windows nice -n 19 bash scripts/build-windows.sh build/windows
    ) &
    background_pid=$!
    echo
    echo "==> Building the ThreadSanitizer and Windows trees in the background (logs in $background)…"
}

# wait_for_background <name> <phase name>: waits for that build, lists it as a phase and shows its
# log's end when it failed. Returns its status.
wait_for_background()
{
    local name="$1" phase_name="$2" waited=$SECONDS rc seconds
    while [ ! -f "$background/$name.status" ]; do
        kill -0 "$background_pid" 2>/dev/null || break
        sleep 2
    done
    [ -f "$background/$name.status" ] || echo "1 0" >"$background/$name.status"
    read -r rc seconds <"$background/$name.status"
    names+=("$phase_name (background; waited $((SECONDS - waited)) s)")
    times+=("$seconds")
    if [ "$rc" -eq 0 ]; then
        results+=("ok")
    else
        results+=("FAILED")
        status=1
        echo "==> $phase_name FAILED; the end of its log ($background/$name.log):"
        tail -40 "$background/$name.log"
    fi
    return "$rc"
}

if phase "Linux tree, AddressSanitizer (build/test)" \
        bash scripts/build-linux.sh build/test -DCMAKE_BUILD_TYPE=Debug -DZEVRA_SANITIZE=ON; then
    start_background_builds
    # The Linux suite's install test needs the Debian package; there a missing one fails.
    phase "Debian package (build/package)" bash scripts/build-package-linux.sh build/package
    phase "Linux suite, AddressSanitizer" env ZEVRA_REQUIRE_PACKAGES=1 bash scripts/run-linux-tests.sh
else
    skipped "Linux suite, AddressSanitizer"
    start_background_builds
fi

if wait_for_background tsan "Linux tree, ThreadSanitizer (build/tsan)"; then
    phase "Linux suite, ThreadSanitizer" bash scripts/run-tsan-tests.sh
else
    skipped "Linux suite, ThreadSanitizer"
fi

if wait_for_background windows "Windows tree, MinGW-w64 (build/windows)"; then
    phase "Windows suite under Wine" bash scripts/run-windows-tests.sh
else
    skipped "Windows suite under Wine"
fi

exit "$status"
