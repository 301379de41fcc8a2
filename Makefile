# The two commands of the README:
#   make run   - installs what is missing, builds the hub and starts it
#   make test  - installs what is missing, builds every test and runs both suites: the Linux
#                suite, then the Windows suite (MinGW-w64 cross build, tests under Wine)
# Also:
#   make demo  - the hub against a local sample server in a throw-away HOME (no internet needed)
.PHONY: run demo test test-linux test-windows build-app build-test build-windows artwork bench fuzz setup setup-windows clean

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

setup-windows:
	@bash scripts/setup-windows.sh

build-windows: setup-windows
	@bash scripts/build-windows.sh build/windows

test-windows: build-windows
	@bash scripts/run-windows-tests.sh

# Both suites always run, one after the other (never side by side on a small machine), and the
# target fails when either does.
test:
	@status=0; \
	$(MAKE) --no-print-directory test-linux || status=1; \
	$(MAKE) --no-print-directory test-windows || status=1; \
	exit $$status

# Benchmarks build a Release tree of their own (build/bench) and print ratios against a reference.
bench: setup
	@bash bench/run-download-benchmarks.sh
	@bash bench/broker-bench.sh
	@bash bench/run-promotion-benchmark.sh
	@bash bench/run-library-benchmarks.sh

# Fuzzing: a clang build of its own (build/fuzz) runs every harness for FUZZ_SECONDS (default
# 180) and keeps what it finds (scripts/run-fuzzers.sh).
fuzz: setup
	@bash scripts/run-fuzzers.sh

artwork: setup
	@bash scripts/make-artwork.sh

clean:
	rm -rf build
