# Convenience targets; the real build is CMake (build/, build-run/, build-asan/, build-bench/).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: build run test test-asan fuzz bench clean

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j $(JOBS)

# Rarefaction of the example meadow data (species in rows); answers are piped in.
# Only the program is built, in its own folder with the tests off, so it needs a
# C++20 compiler, CMake and make and no test framework.
run:
	cmake -S . -B build-run -DCMAKE_BUILD_TYPE=Release -DTAVASPIR_TESTS=OFF >/dev/null
	cmake --build build-run -j $(JOBS) --target tavaspir
	mkdir -p run
	cd run && printf '../examples/meadow_rows.txt\nr\nr\n\n' | ../build-run/tavaspir
	@echo "---- run/Output.txt"
	@cat run/Output.txt

# The tests need GoogleTest: installed first when the machine lacks it.
test:
	bash .ci/install-missing
	$(MAKE) build
	cd build && ctest --output-on-failure -j $(JOBS)

test-asan:
	bash .ci/install-missing
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTAVASPIR_SANITIZE=ON >/dev/null
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS)

fuzz:
	bash fuzz/run_fuzzers.sh

bench:
	bash .ci/install-missing bench
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DTAVASPIR_BENCH=ON -DTAVASPIR_TESTS=OFF >/dev/null
	cmake --build build-bench -j $(JOBS)

clean:
	rm -rf build build-run build-asan build-bench build-fuzz run
