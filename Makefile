# SPDX-License-Identifier: AGPL-3.0-or-later
# Tessaron: the two commands a new user needs are `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test bench artwork bank clean windows test-windows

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
	@if [ "$(WINDOWS)" != "off" ]; then bash scripts/setup-windows && JOBS=$(JOBS) bash scripts/test-windows --build $(BUILD_DIR) $(WIN_BUILD_DIR); \
	 else echo "test: SKIPPED the Windows x64 leg (WINDOWS=off)"; fi

# make bench: the benchmarks, then the peers (scripts/setup-bench installs
# them). Pin it to one core for figures that compare: `taskset -c 3 make bench`.
LV2_NOISE = "^error: failed to open\|^lilv_world_load\|^QStandardPaths\|^fluidsynth: warning"
bench: setup build
	@bash scripts/setup-bench
	@for b in $(BUILD_DIR)/engine_bench $(BUILD_DIR)/plugin_bench $(BUILD_DIR)/block_bench; do [ -x $$b ] && $$b; done; true
	@if [ -x $(BUILD_DIR)/lv2_bench ]; then LV2_PATH=$(abspath $(BUILD_DIR)):/usr/lib/lv2 $(BUILD_DIR)/lv2_bench 2>&1 | grep -v $(LV2_NOISE); fi; true
	@if [ -x $(BUILD_DIR)/peer_bench ]; then LV2_PATH=$(abspath $(BUILD_DIR)):/usr/lib/lv2 $(BUILD_DIR)/peer_bench 2>&1 | grep -v $(LV2_NOISE); \
	 else echo "bench: no peer comparison (lilv missing; scripts/setup installs it)"; fi; true

artwork: configure
	@cmake --build $(BUILD_DIR) --target artwork -j $(JOBS)

bank: configure
	@cmake --build $(BUILD_DIR) --target bank -j $(JOBS)

# Windows x64, cross-compiled with MinGW-w64 and checked under Wine; part of
# `make test` unless WINDOWS=off.
WIN_BUILD_DIR ?= build-win
WINDOWS ?= on

windows: setup
	@JOBS=$(JOBS) bash scripts/build-windows $(WIN_BUILD_DIR)

test-windows: setup build windows
	@bash scripts/test-windows $(BUILD_DIR) $(WIN_BUILD_DIR)

clean:
	@rm -rf $(BUILD_DIR)

# Releases, written into dist/ (git-ignored): `make dist` builds what the
# archives hold and writes them, `make test-dist` installs and checks them,
# `make docs` repaints the manual's pictures from the panel. WINDOWS=off leaves
# the Windows zip out.
.PHONY: dist test-dist docs

dist: setup build
	@bash scripts/setup-dist
	@cmake --build $(BUILD_DIR) --target icons -j $(JOBS) > /dev/null
	@if [ "$(WINDOWS)" != "off" ]; then JOBS=$(JOBS) bash scripts/build-windows $(WIN_BUILD_DIR); fi
	@WINDOWS=$(WINDOWS) bash scripts/dist $(BUILD_DIR) $(WIN_BUILD_DIR)

test-dist: dist
	@WINDOWS=$(WINDOWS) bash scripts/test-dist $(BUILD_DIR)

docs: configure
	@cmake --build $(BUILD_DIR) --target docs -j $(JOBS)

# Sanitizer builds and fuzzing with clang (scripts/setup-sanitize installs it):
# ASan + UBSan and TSan test runs, a Debug build, and the libFuzzer targets.
FUZZ_SECONDS ?= 60
.PHONY: setup-sanitize sanitize fuzz

setup-sanitize: setup
	@bash scripts/setup-sanitize

sanitize: setup-sanitize
	@bash scripts/sanitize

fuzz: setup-sanitize
	@FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/fuzz
