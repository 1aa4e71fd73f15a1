# make run    set up, build and run the demo
# make test   set up, build and run every test
# make build  set up and build (build/demo, build/data.dat, build/rarpack, build/demo-capture, build/bench/)
# make bench  run the benchmarks
# make capture  render the demo offline to build/demo.mp4
.PHONY: setup build run test test-unit test-tsan test-fuzz test-e2e bench capture clean

CMAKE_FLAGS := -G Ninja -Wno-dev
FUZZ_SECONDS ?= 45
CTEST := ctest --output-on-failure --no-tests=error

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B build $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDEMO_CONTENT=ON -DDEMO_BENCH=ON -DDEMO_TEST_DIRS="e2e;content" -DDEMO_WERROR=ON >/dev/null
	@cmake --build build

run: build
	cd build && ./demo

# Unit tests under ASan/UBSan, the tests labelled threads under TSan, the fuzzers briefly, then
# the whole-program tests against the optimised build. The sanitizer trees build their tests only.
test: build test-unit test-tsan test-fuzz test-e2e

test-unit: setup
	@cmake -S . -B build/asan $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DDEMO_SANITIZE=address -DDEMO_WERROR=ON >/dev/null
	@cmake --build build/asan --target unit-tests
	cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 SDL_AUDIODRIVER=dummy $(CTEST) -j2

test-tsan: setup
	@cmake -S . -B build/tsan $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DDEMO_SANITIZE=thread -DDEMO_TEST_DIRS= -DDEMO_WERROR=ON >/dev/null
	@cmake --build build/tsan --target unit-tests
	cd build/tsan && SDL_AUDIODRIVER=dummy TSAN_OPTIONS=halt_on_error=1 $(CTEST)

test-fuzz: setup
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDEMO_FUZZ=ON -DDEMO_TESTS=OFF -DDEMO_WERROR=ON >/dev/null
	@cmake --build build/fuzz
	@bash fuzz/run-all.sh build/fuzz $(FUZZ_SECONDS)

test-e2e: build
	cd build && $(CTEST)

bench: build
	@for b in build/bench/*; do [ -x "$$b" ] && [ -f "$$b" ] && "$$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done; true

capture: build
	cd build && ./demo-capture --out demo.mp4

clean:
	rm -rf build
