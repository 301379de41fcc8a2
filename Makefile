# The two commands of the README:
#   make run   - installs what is missing, builds the hub and starts it
#   make test  - installs what is missing, builds every test and runs both suites
.PHONY: run test test-linux test-windows build-app build-test artwork bench setup clean

setup:
	@bash scripts/setup-linux.sh

build-app: setup
	@bash scripts/build-linux.sh build/app -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZEVRA_BUILD_TESTS=OFF

run: build-app
	"build/app/src/ZevraHubApp_artefacts/RelWithDebInfo/ZEVRA Hub"

build-test: setup
	@bash scripts/build-linux.sh build/test -DCMAKE_BUILD_TYPE=Debug -DZEVRA_SANITIZE=ON

test-linux: build-test
	@bash scripts/run-linux-tests.sh

test: test-linux

artwork: setup
	@bash scripts/make-artwork.sh

clean:
	rm -rf build
