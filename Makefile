# Melvox: set up, build, test, run.
BUILD      ?= build
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
BUILD_TSAN ?= build-tsan
JOBS       ?= 2
FUZZ_SECONDS ?= 60

CMAKE_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps configure build test run bench sanitize tsan fuzz clean install screenshots bench-visual

deps:
	@scripts/install-deps.sh

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

run: build
	@scripts/run-manager.sh $(BUILD)

# Installs the programs below PREFIX (default /usr/local).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

bench: build
	@scripts/run-bench.sh $(BUILD)

# One PNG per visual component (5000 generated songs), then the manager's main
# window, the spectrum of a song Sonodeck plays, its opened menus and the
# progress window, under Xvfb into $(BUILD)/screenshots/.
screenshots: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target melvox-screenshots melvox-demo Sonodeck
	xvfb-run -a -s "-screen 0 1600x1000x24" $(BUILD)/tests/qtsupport/melvox-screenshots $(BUILD)/screenshots
	MELVOX_PLUGIN_DIR=$(abspath $(BUILD))/cli dbus-run-session -- xvfb-run -a -s "-screen 0 1280x900x24" \
	  $(BUILD)/manager/melvox-demo screenshots $(BUILD)/screenshots

# The song list with 100 000 songs on the offscreen platform.
bench-visual: deps configure
	cmake --build $(BUILD) -j $(JOBS) --target visual_bench
	QT_QPA_PLATFORM=offscreen $(BUILD)/bench/visual_bench

# The test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMELVOX_SANITIZE=ON -DMELVOX_BENCH=OFF
	cmake --build $(BUILD_ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS)

# The plug-in and platform tests under ThreadSanitizer (decode thread, device
# threads, timer).
TSAN_FLAGS = -fsanitize=thread -fno-omit-frame-pointer
tsan: deps
	cmake -S . -B $(BUILD_TSAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELVOX_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
	  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread
	cmake --build $(BUILD_TSAN) -j $(JOBS) --target plugin_tests platform_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 $(BUILD_TSAN)/tests/plugin_tests
	TSAN_OPTIONS=halt_on_error=1 $(BUILD_TSAN)/tests/platform_tests

# Every libFuzzer target for FUZZ_SECONDS seconds (clang).
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMELVOX_FUZZ=ON
	cmake --build $(BUILD_FUZZ) -j $(JOBS)
	@scripts/run-fuzz.sh $(BUILD_FUZZ) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_TSAN)
