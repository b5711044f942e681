# Thin wrappers over CMake and CTest.
#   make run                 build, then start the game on the demo disc
#   make test                build, then run the whole test suite (sources
#                            compiled in batches, a unity build)
#   make test SANITIZE=1     the same with AddressSanitizer + UBSan (build-san/)
#   make test UNITY=0        every source compiled on its own
#   make test PCH=1          precompiled test framework header (a build from
#                            nothing without a cache)
#   make bench               build and run the benchmarks
#   make fuzz                build the fuzz targets with clang and run each briefly
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=
PCH ?= 0
CMAKE_FLAGS += -DZUVO_PCH=$(if $(filter 1,$(PCH)),ON,OFF)
# Unity build of the layers and the test programs (UNITY=0: each source on
# its own; scripts/standalone-check checks that each compiles so).
UNITY ?= 1
CMAKE_FLAGS += -DZUVO_UNITY=$(if $(filter 1,$(UNITY)),ON,OFF)
# Clones at other paths share one compiler cache (an outer setting wins):
# paths are hashed relative to the clone, and the working folder, which
# only the debug information names, not at all.
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
ifeq ($(SANITIZE),1)
BUILD := build-san
CMAKE_FLAGS += -DZUVO_SANITIZE=ON -DZUVO_BENCH=OFF
endif
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
RUN_ARGS ?=

.PHONY: deps configure build test run bench fuzz clean

deps:
	@./scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target zuvo vkbuild
	@$(BUILD)/vkbuild --out $(BUILD)/disc data
	$(BUILD)/zuvo --disc $(BUILD)/disc $(RUN_ARGS)

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DZUVO_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for f in $(FUZZ_BUILD)/fuzz/fuzz_*; do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$(basename $$f); \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -timeout=30 -rss_limit_mb=2048 $(FUZZ_BUILD)/corpus/$$(basename $$f) || exit 1; \
	done

clean:
	rm -rf build build-san build-standalone $(FUZZ_BUILD)
