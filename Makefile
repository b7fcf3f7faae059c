# The commands; CMake does the building, into build/. "make demo", "make
# test" and "make bench" first install the Debian packages they need and the
# machine lacks (tools/install-deps).
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE ?= cmake
OCTAVE = octave-cli --no-gui --norc --no-window-system --no-history -q
# The extensions and the example runner on Octave's path.
PATHS = addpath('$(abspath $(BUILD))/mex'); addpath('$(CURDIR)/tests/octave');

# What a target installs first, and the CMake switches it sets.
DEPS =
CMAKE_FLAGS =
demo examples: DEPS = demo
test: DEPS = test
test: CMAKE_FLAGS = -DTOOLBOX_TESTS=ON
bench: DEPS = bench
bench: CMAKE_FLAGS = -DTOOLBOX_BENCH=ON

.PHONY: all configure test package examples demo bench clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

# Configured once the generator's own files are there: a cache alone is
# what a configuration that stopped (packages missing) leaves behind.
configure:
	@$(if $(DEPS),tools/install-deps $(DEPS))
	@if [ ! -f $(BUILD)/Makefile ] && [ ! -f $(BUILD)/build.ninja ] || [ -n "$(CMAKE_FLAGS)" ]; then \
	  $(CMAKE) -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS); fi

test: all
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

package: configure
	cmake --build $(BUILD) --target octave_package
	@echo "Octave package: $$(ls -t $(abspath $(BUILD))/bloch-toolbox-*.tar.gz | head -1)"

examples: all
	$(OCTAVE) --eval "$(PATHS) run_examples('$(CURDIR)/examples', '$(abspath $(BUILD))/examples')"

# The demo needs the extensions alone, not the tests.
demo: configure
	cmake --build $(BUILD) -j $(JOBS) --target extensions
	$(OCTAVE) --eval "$(PATHS) run_examples('$(CURDIR)/examples', '$(abspath $(BUILD))/examples', {'slice_profile'})"

bench: all
	$(BUILD)/bench/fast_path_bench --summary=$(abspath $(BUILD))/bench/fast_path_summary.tsv
	$(BUILD)/bench/kernel_bench
	$(BUILD)/bench/pulseq_bench
	$(BUILD)/bench/pulseq_bench --write=$(abspath $(BUILD))/bench/epi.seq
	PULSEQ_BENCH_FILE=$(abspath $(BUILD))/bench/epi.seq $(OCTAVE) --eval "addpath('$(abspath $(BUILD))/mex'); run('$(CURDIR)/bench/read_pulseq_bench.m')"
	$(BUILD)/bench/threads_bench
	$(BUILD)/bench/design_bench
	$(BUILD)/bench/step_lengths_bench
	$(OCTAVE) --eval "mexDir = '$(abspath $(BUILD))/mex'; octDir = '$(abspath $(BUILD))/oct'; run('$(CURDIR)/bench/table_bench.m')"
	$(BUILD)/bench/pulseq_simulation_bench
	TOOLBOX_PACKAGE=$$(ls -t $(abspath $(BUILD))/bloch-toolbox-*.tar.gz | head -1) TOOLBOX_MEX_DIR=$(abspath $(BUILD))/mex \
	  $(OCTAVE) --eval "addpath('$(abspath $(BUILD))/mex'); run('$(CURDIR)/bench/package_bench.m')"
	$(OCTAVE) --eval "addpath('$(abspath $(BUILD))/mex'); kernelSummary = '$(abspath $(BUILD))/bench/fast_path_summary.tsv'; run('$(CURDIR)/bench/gateway_bench.m')"
	$(OCTAVE) --eval "mexDir = '$(abspath $(BUILD))/mex'; octDir = '$(abspath $(BUILD))/oct'; run('$(CURDIR)/bench/native_bench.m')"
	$(OCTAVE) --eval "addpath('$(abspath $(BUILD))/mex'); run('$(CURDIR)/bench/phantom_bench.m')"

clean:
	rm -rf $(BUILD)
