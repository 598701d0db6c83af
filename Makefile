# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

PROGRAMS := sonmira sonmira-cli
CONFIGURE = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS)
# A build directory's first configuration leaves the tests and benchmarks
# out, so that the programs alone need neither their packages nor their
# build time; `make test` turns them on, and they then stay on.
FIRST_TIME = $(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,-DSONMIRA_TESTS=OFF -DSONMIRA_BENCH=OFF)

.PHONY: all programs run build test bench install uninstall package test-sanitize fuzz clean

all: programs

programs:
	@bash scripts/install-deps.sh run
	$(CONFIGURE) $(FIRST_TIME)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(PROGRAMS)

# Qt aborts with a page about platform plugins when there is no display;
# say it in one line, before building anything.
run:
	$(if $(DISPLAY)$(WAYLAND_DISPLAY)$(QT_QPA_PLATFORM),,$(error the window needs a display (DISPLAY or WAYLAND_DISPLAY); without one, run: xvfb-run make run))
	@$(MAKE) --no-print-directory programs
	./$(BUILD_DIR)/bin/sonmira

# Everything the tests need: the programs, the tests, the benchmarks.
build:
	@bash scripts/install-deps.sh test
	$(CONFIGURE) -DSONMIRA_TESTS=ON -DSONMIRA_BENCH=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# make bench [BENCH_MB=256] [BENCH_ROUNDS=15] [BENCH_CPUS=a,b] [BENCH_SOX_ROUNDS=3]
# [BENCH_SMALL_ROUNDS=200]: bench/whole_file.sh says what each one sets.
bench:
	@bash scripts/install-deps.sh bench
	$(CONFIGURE) $(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,-DSONMIRA_TESTS=OFF) -DSONMIRA_BENCH=ON
	cmake --build $(BUILD_DIR) -j $(JOBS) --target sonmira-bench sonmira-content-bench sonmira-cli sonmira-floor sonmira-window-harness
	./$(BUILD_DIR)/bin/sonmira-bench
	./$(BUILD_DIR)/bin/sonmira-content-bench
	bash bench/whole_file.sh $(BUILD_DIR)/bin/sonmira-cli $(BUILD_DIR)/bin/sonmira-floor
	bash bench/small_files.sh $(BUILD_DIR)/bin/sonmira-cli
	bash bench/metadata_files.sh $(BUILD_DIR)/bin/sonmira-cli
	bash bench/damaged_header.sh $(BUILD_DIR)/bin/sonmira-cli
	bash bench/window_vs_cli.sh $(BUILD_DIR)/bin/sonmira-cli $(BUILD_DIR)/bin/sonmira-window-harness

# make install [PREFIX=/usr/local] [DESTDIR=staging directory]
install: programs
	bash scripts/install.sh "$(BUILD_DIR)" "$(PREFIX)" "$(DESTDIR)"

# make uninstall [PREFIX=/usr/local] [DESTDIR=staging directory]: removes
# what `make install` with the same PREFIX and DESTDIR installed, and the
# directories it made, if nothing else has been put in them.
uninstall:
	bash scripts/uninstall.sh "$(BUILD_DIR)" "$(PREFIX)" "$(DESTDIR)"

package: programs
	@bash scripts/install-deps.sh package
	cd $(BUILD_DIR) && cpack --config CPackConfig.cmake

# The flags given (CI's -DSONMIRA_WERROR=ON) hold for this build too.
test-sanitize:
	$(MAKE) test BUILD_DIR=build-sanitize CMAKE_FLAGS="$(CMAKE_FLAGS) -DSONMIRA_SANITIZE=ON"

fuzz:
	@bash scripts/install-deps.sh fuzz
	bash fuzz/run.sh

clean:
	rm -rf $(BUILD_DIR) build-sanitize build-fuzz build-nowindow
