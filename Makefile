# make run    set up, build and run the demo
# make test   set up, build and run every test
# make build  set up and build (build/demo, build/data.dat, build/rarpack, build/demo-capture, build/bench/)
# make bench  run the benchmarks
# make capture  render the demo offline to build/demo.mp4
# make windows  cross-build the Windows program: build/windows/tolvane.exe, build/tolvane-windows.zip
# make install  build, then install under /usr/local (honours DESTDIR=... and CMAKE_INSTALL_PREFIX=...)
# make package  build, then make the Debian package build/tolvane_<version>_<arch>.deb
# make fuzz-long  fuzz for FUZZ_HOURS (default 4) on both cores, resuming build/fuzz/corpus-*, and
#                 merge what was found into the seed folders fuzz/*/corpus
.PHONY: setup build run install package test test-unit test-tsan test-fuzz fuzz-build fuzz-long test-e2e test-windows windows bench capture clean

CMAKE_FLAGS := -G Ninja -Wno-dev
FUZZ_SECONDS ?= 45
FUZZ_HOURS ?= 4
CTEST := ctest --output-on-failure --no-tests=error

setup:
	@bash scripts/setup.sh

build: setup
	@cmake -S . -B build $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDEMO_CONTENT=ON -DDEMO_BENCH=ON -DDEMO_TEST_DIRS="e2e;content;windows" -DDEMO_WERROR=ON >/dev/null
	@cmake --build build

run: build
	cd build && ./demo

# The prefix is the tree's (/usr/local unless configured otherwise) or CMAKE_INSTALL_PREFIX given
# here; the installed launcher finds its files relative to itself, so either works, as does DESTDIR.
install: build
	DESTDIR="$(DESTDIR)" cmake --install build $(if $(CMAKE_INSTALL_PREFIX),--prefix "$(CMAKE_INSTALL_PREFIX)")

package: build
	cd build && cpack -G DEB

# Unit tests under ASan/UBSan, the tests labelled threads under TSan, the fuzzers briefly, the
# whole-program tests against the optimised build, then the Windows build under Wine. The
# sanitizer trees build their tests only.
test: build test-unit test-tsan test-fuzz test-e2e test-windows

test-unit: setup
	@cmake -S . -B build/asan $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DDEMO_SANITIZE=address -DDEMO_WERROR=ON >/dev/null
	@cmake --build build/asan --target unit-tests
	cd build/asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 SDL_AUDIODRIVER=dummy $(CTEST) -j2

test-tsan: setup
	@cmake -S . -B build/tsan $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DDEMO_SANITIZE=thread -DDEMO_TEST_DIRS= -DDEMO_WERROR=ON >/dev/null
	@cmake --build build/tsan --target unit-tests
	cd build/tsan && SDL_AUDIODRIVER=dummy TSAN_OPTIONS=halt_on_error=1 $(CTEST)

fuzz-build: setup
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DDEMO_FUZZ=ON -DDEMO_TESTS=OFF -DDEMO_WERROR=ON >/dev/null
	@cmake --build build/fuzz

test-fuzz: fuzz-build
	@bash fuzz/run-all.sh build/fuzz $(FUZZ_SECONDS)

fuzz-long: fuzz-build
	@bash fuzz/run-long.sh build/fuzz $(FUZZ_HOURS)

test-e2e: build
	cd build && $(CTEST) -LE windows

# The Windows program under Wine, in its own X server and sound server (tests/windows).
test-windows: build windows
	cd build && $(CTEST) -L windows

# tolvane.exe with the data.dat this build packed, and the zip for Windows users. The libraries are
# cross-built once into build/windows-deps (scripts/setup-windows.sh).
WINDOWS_DEPS := $(CURDIR)/build/windows-deps
windows: build
	@bash scripts/setup-windows.sh $(WINDOWS_DEPS)
	@cmake -S . -B build/windows $(CMAKE_FLAGS) --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DWINDOWS_DEPS_PREFIX=$(WINDOWS_DEPS)/prefix >/dev/null
	@cmake --build build/windows --target tolvane
	@cp build/data.dat build/windows/data.dat
	@rm -rf build/windows/zip build/tolvane-windows.zip && mkdir -p build/windows/zip/tolvane
	@cp build/windows/tolvane.exe build/windows/data.dat build/windows/zip/tolvane/
	@cp docs/windows-readme.txt build/windows/zip/tolvane/README.txt
	@cd build/windows/zip && zip -q -X -r ../../tolvane-windows.zip tolvane

bench: build
	@for b in build/bench/*; do [ -x "$$b" ] && [ -f "$$b" ] && "$$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done; true

capture: build
	cd build && ./demo-capture --out demo.mp4

clean:
	rm -rf build
