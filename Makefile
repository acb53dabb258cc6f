# The project's commands. `make test` is what CI runs.

BUILD_DIR ?= build/sanitize
RELEASE_DIR ?= build/release
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all bootstrap configure build test test-heavy release bench demo picture install package fuzz clean

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORV_SANITIZE=ON
	ln -sfn $(BUILD_DIR)/compile_commands.json compile_commands.json

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test.
test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -LE heavy

# The tests too slow for every run (label "heavy": korv on a 200 MB drawing and
# on ten thousand drawings on one path), with the sanitizers; each prints its bounds.
test-heavy: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) -L heavy -V

# An optimised build without sanitizers, for use and for benchmarks.
release: bootstrap
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# Every benchmark of the optimised build, each against its own baseline in
# the same run; writes bench/RESULTS.md (scripts/bench). BENCH_QUICK=1: small
# sizes, to check the programs and the driver (build/release/bench/RESULTS-quick.md).
BENCH_QUICK ?=
bench: release
	scripts/bench --build $(RELEASE_DIR)$(if $(filter-out 0,$(BENCH_QUICK)), --quick)

# The README's main job: installs what is missing, builds korv and shows the
# sample project's references.
# On a terminal the build shows its progress; otherwise it goes to a log,
# shown only when the build fails, so that the tree is all there is.
demo: bootstrap
	@if [ -t 1 ]; then \
	  cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release && \
	  cmake --build $(RELEASE_DIR) -j $(JOBS) --target korv; \
	else \
	  mkdir -p $(RELEASE_DIR) && \
	  { cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release && \
	    cmake --build $(RELEASE_DIR) -j $(JOBS) --target korv; } > $(RELEASE_DIR)/demo-build.log 2>&1 || \
	  { cat $(RELEASE_DIR)/demo-build.log; exit 1; }; \
	fi
	@$(RELEASE_DIR)/bin/korv deps examples/office/master.dwg

# The README's picture: the sample project's reference graph, drawn by
# korv graph (Graphviz's dot).
picture: bootstrap
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target korv
	mkdir -p docs/images
	$(RELEASE_DIR)/bin/korv graph --format svg -o docs/images/office-references.svg examples/office/master.dwg

# Installs the optimised build: make install PREFIX=/opt/krxrefservice
PREFIX ?= /usr/local
install: release
	cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

# A Debian package of the same install, in build/release.
package: release
	cd $(RELEASE_DIR) && cpack -G DEB

# Every fuzz target (fuzz/, built by clang, outside the default build):
# replays the kept regression inputs, then fuzzes each target for
# FUZZ_SECONDS, FUZZ_PARALLEL targets at a time, and prints each one's
# executions and coverage. make fuzz FUZZ_SECONDS=600 is the long run.
FUZZ_SECONDS ?= 30
FUZZ_PARALLEL ?= 4
fuzz: configure
	cmake -S . -B $(BUILD_DIR) -DKORV_FUZZ_SECONDS=$(FUZZ_SECONDS)
	JOBS=$(JOBS) fuzz/run-all $(BUILD_DIR) $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

clean:
	rm -rf build compile_commands.json
