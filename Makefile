# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps build run test bench test-sanitize fuzz clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	./$(BUILD_DIR)/bin/sonmira

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: build
	./$(BUILD_DIR)/bin/sonmira-bench
	bash bench/whole_file.sh $(BUILD_DIR)/bin/sonmira-cli
	bash bench/window_vs_cli.sh $(BUILD_DIR)/bin/sonmira-cli $(BUILD_DIR)/bin/sonmira-window-harness

test-sanitize:
	$(MAKE) test BUILD_DIR=build-sanitize CMAKE_FLAGS="-DSONMIRA_SANITIZE=ON"

fuzz: deps
	bash fuzz/run.sh

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-fuzz
