# make         installs what is missing, builds build/huntloom
# make run     the same, then starts Huntloom
# make test    the same with warnings as errors, then every test
# make bench   the benchmarks, as one table
# make format  formats the C++ sources (make format-check only checks)
# make lint    clang-tidy over app/ with the checks in .clang-tidy; any finding fails

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test bench format format-check lint clean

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

# The compile database comes from configuring; sources not built on this system (other platforms'
# files) are not in it and are skipped.
lint: configure
	@run-clang-tidy -p $(BUILD_DIR) -quiet -j $(JOBS) '$(CURDIR)/app/' >$(BUILD_DIR)/lint.log 2>&1 \
		|| { grep -E 'warning:|error:' $(BUILD_DIR)/lint.log | sort -u; exit 1; }
	@echo "lint: clean"

clean:
	rm -rf $(BUILD_DIR)
