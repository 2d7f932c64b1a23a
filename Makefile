# make         installs what is missing, builds build/huntloom
# make run     the same, then starts Huntloom
# make test    the same with warnings as errors, then every test
# make bench   the benchmarks, as one table
# make format  formats the C++ sources (make format-check only checks)

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test bench format format-check clean

all: build

setup:
	@scripts/setup

configure: setup
	@cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

run: build
	./$(BUILD_DIR)/huntloom $(ARGS)

test: setup
	@cmake -S . -B $(BUILD_DIR) -DHUNTLOOM_WERROR=ON -DHUNTLOOM_BUILD_TESTS=ON $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)
	@ctest --test-dir $(BUILD_DIR) --output-on-failure --parallel $(JOBS)

bench: build
	@if [ -x scripts/bench ]; then scripts/bench $(BUILD_DIR); else echo "no benchmarks yet"; fi

FORMAT_SOURCES = $(shell git ls-files '*.cpp' '*.h' '*.mm')

format:
	@clang-format -i $(FORMAT_SOURCES)

format-check:
	@clang-format --dry-run --Werror $(FORMAT_SOURCES)

clean:
	rm -rf $(BUILD_DIR)
