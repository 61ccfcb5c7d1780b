# Thin wrapper over CMake: `make test` builds and runs every test, `make run` starts the editor.
BUILD ?= build
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo
SANITIZE ?= OFF
WERROR ?= OFF
CMAKE_EXTRA ?=

CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	-DKINEMO_SANITIZE=$(SANITIZE) -DKINEMO_WERROR=$(WERROR) $(CMAKE_EXTRA)

.PHONY: all deps configure build test run bench check clean

all: build

deps:
	@tools/install-deps.sh

configure: deps
	@$(CONFIGURE)

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/kinemo ]; then $(BUILD)/bin/kinemo; \
	else echo "The editor is not built yet: only the libraries and their tests exist."; exit 1; fi

bench: deps
	@cmake -S . -B $(BUILD)-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKINEMO_BUILD_BENCH=ON \
		-DKINEMO_BUILD_TESTS=OFF
	@cmake --build $(BUILD)-bench -j $(JOBS)

check:
	@tools/house-check.sh

clean:
	@rm -rf $(BUILD) $(BUILD)-bench
