# Tessaron: the two commands a new user needs are `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test bench artwork bank clean

all: build

setup:
	@bash scripts/setup

configure:
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: setup build
	@bash scripts/run $(BUILD_DIR)

test: setup build
	@bash scripts/test $(BUILD_DIR)

bench: setup build
	@for b in $(BUILD_DIR)/engine_bench $(BUILD_DIR)/plugin_bench; do [ -x $$b ] && $$b; done; true

artwork: configure
	@cmake --build $(BUILD_DIR) --target artwork -j $(JOBS)

bank: configure
	@cmake --build $(BUILD_DIR) --target bank -j $(JOBS)

clean:
	@rm -rf $(BUILD_DIR)
