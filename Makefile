# The two commands of the project. Both install what they need first.
BUILD ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
CMAKE_FLAGS ?=

.PHONY: all deps configure build check demo clean

all: build

deps:
	@bash tools/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Builds everything and runs every test.
check: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The main job: see the README.
demo: build
	@bash tools/demo $(BUILD)

clean:
	rm -rf $(BUILD)
