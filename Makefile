# The two commands of the README:
#   make run   - installs what is missing, builds the hub and starts it
#   make test  - installs what is missing, builds every test and runs the suites: the Linux
#                suite (AddressSanitizer), the Linux suite again under ThreadSanitizer, then the
#                Windows suite (MinGW-w64 cross build, tests under Wine)
#   make demo  - the hub against a local sample server in a throw-away HOME (no internet needed)
.PHONY: run demo test test-linux test-tsan test-windows build-app build-test build-tsan build-windows artwork bench fuzz setup setup-windows clean

setup:
	@bash scripts/setup-linux.sh

build-app: setup
	@bash scripts/build-linux.sh build/app -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEVRA_BUILD_TESTS=OFF

run: build-app
	"build/app/src/ZevraHubApp_artefacts/RelWithDebInfo/ZEVRA Hub"

demo: build-app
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

# Every suite always runs, one after the other (never two builds or runs side by side on a small
# machine), and the target fails when any does.
test:
	@status=0; \
	$(MAKE) --no-print-directory test-linux || status=1; \
	$(MAKE) --no-print-directory test-tsan || status=1; \
	$(MAKE) --no-print-directory test-windows || status=1; \
	exit $$status

# Benchmarks build a Release tree of their own (build/bench) and print ratios against a reference.
bench: setup
	@bash bench/run-download-benchmarks.sh
	@bash bench/broker-bench.sh
	@bash bench/run-promotion-benchmark.sh
	@bash bench/run-library-benchmarks.sh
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
