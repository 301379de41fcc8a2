# The commands of the README:
#   make run   - installs what building and running needs (if missing), builds the hub, starts it
#   make demo  - the hub against a local sample server, with a throw-away HOME, D-Bus session and
#                keyring of its own (no internet needed)
#   make test  - installs the test tool-chain too (if missing), builds every test and runs the
#                suites: the Linux suite (AddressSanitizer), the Linux suite again under
#                ThreadSanitizer, then the Windows suite (MinGW-w64 cross build, tests under Wine)
.PHONY: run demo test test-linux test-tsan test-windows build-app build-test build-tsan build-windows artwork bench fuzz setup setup-run setup-demo setup-windows clean

# Two set-up lists: building and running the hub, and that plus the test tool-chain.
setup-run:
	@bash scripts/setup-linux.sh run

setup-demo:
	@bash scripts/setup-linux.sh demo

setup:
	@bash scripts/setup-linux.sh test

build-app: setup-run
	@bash scripts/build-linux.sh build/app -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEVRA_BUILD_TESTS=OFF

run: build-app
	"build/app/src/ZevraHubApp_artefacts/RelWithDebInfo/ZEVRA Hub"

demo: build-app setup-demo
	@bash scripts/demo.sh "build/app/src/ZevraHubApp_artefacts/RelWithDebInfo/ZEVRA Hub" build/app/tools/zevra-sample-server/zevra-sample-server

build-test: setup
	@bash scripts/build-linux.sh build/test -DCMAKE_BUILD_TYPE=Debug -DZEVRA_SANITIZE=ON

test-linux: build-test
	@bash scripts/run-linux-tests.sh

# A third build folder: ThreadSanitizer cannot be combined with AddressSanitizer.
build-tsan: setup
	@bash scripts/build-linux.sh build/tsan -DCMAKE_BUILD_TYPE=Debug -DZEVRA_SANITIZE_THREAD=ON

test-tsan: build-tsan
	@bash scripts/run-tsan-tests.sh

setup-windows:
	@bash scripts/setup-windows.sh

build-windows: setup-windows
	@bash scripts/build-windows.sh build/windows

test-windows: build-windows
	@bash scripts/run-windows-tests.sh

# Every suite always runs, one after the other, and the target fails when any does; the later
# trees build in the background at the lowest CPU priority meanwhile (scripts/run-all-tests.sh).
# The time of each phase is listed at the end.
test:
	@bash scripts/run-all-tests.sh

# Benchmarks build a Release tree of their own (build/bench) and print ratios against a reference.
bench: setup
	@bash bench/run-download-benchmarks.sh
	@bash bench/broker-bench.sh
	@bash bench/run-promotion-benchmark.sh
	@bash bench/run-library-benchmarks.sh
	@bash bench/run-footprint-benchmark.sh
	@bash bench/run-stall-probe.sh
	@bash bench/run-json-benchmark.sh

# Fuzzing: a clang build of its own (build/fuzz) runs every harness for FUZZ_SECONDS (default
# 180) and keeps what it finds (scripts/run-fuzzers.sh).
fuzz: setup
	@bash scripts/run-fuzzers.sh

artwork: setup
	@bash scripts/make-artwork.sh

# The installable packages (README, "Installing the hub"): the Debian package from a Release tree
# of its own (build/package), the Windows setup program from the Windows build.
.PHONY: package package-deb package-windows
package: package-deb package-windows
	@echo "Debian package: $$(ls -t build/package/packaging/linux/zevra-hub_*.deb | head -1)"
	@echo "Windows setup:  $$(ls -t build/windows/packaging/windows/ZEVRA-Hub-*-setup.exe | head -1)"

package-deb: setup
	@bash scripts/build-package-linux.sh build/package

package-windows: build-windows

# make test installs both packages: the Linux suite's install test needs the Debian package (the
# setup program is part of the Windows build), and there a missing package fails instead of skipping.
test-linux: package-deb
test-linux: export ZEVRA_REQUIRE_PACKAGES = 1

clean:
	rm -rf build
