# The four commands; CMake does the building, into build/.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
OCTAVE = octave-cli --no-gui --norc --no-window-system -q

.PHONY: all configure test demo bench clean

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: all
	$(OCTAVE) --eval "addpath('$(abspath $(BUILD))/mex'); run('$(CURDIR)/examples/slice_profile.m')"

bench: all
	$(BUILD)/bench/fast_path_bench
	$(BUILD)/bench/kernel_bench
	$(OCTAVE) --eval "addpath('$(abspath $(BUILD))/mex'); run('$(CURDIR)/bench/gateway_bench.m')"

clean:
	rm -rf $(BUILD)
