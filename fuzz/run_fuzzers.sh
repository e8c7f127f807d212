#!/usr/bin/env bash
# Builds the libFuzzer targets (clang++ with AddressSanitizer and UBSan) in
# build-fuzz/ and runs each for a bounded time from its seed corpus. Fails on a
# crash, a hang (per-input timeout), a leak or a sanitizer report.
#   FUZZ_SECONDS=45 (time per target)   FUZZ_JOBS=$(nproc) (parallel compiles)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-45}
build=build-fuzz
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
cxx=${FUZZ_CXX:-clang++}

# The fuzzer runtime comes with clang's compiler-rt; probe the compiler and, when
# it cannot build a target, install what is missing.
probe_toolchain() {
  local dir
  dir=$(mktemp -d)
  printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
    'extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }' >"$dir/probe.cpp"
  local ok=0
  command -v "$cxx" >/dev/null && "$cxx" -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" 2>/dev/null || ok=1
  rm -rf "$dir"
  return $ok
}
if ! probe_toolchain; then
  bash .ci/install-missing fuzz
  probe_toolchain || { echo "run_fuzzers: $cxx cannot build libFuzzer targets" >&2; exit 1; }
fi

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -ffp-contract=off -Wall -Wextra
       -fsanitize=address,undefined -fno-sanitize-recover=undefined -Isrc -Itests)
mkdir -p "$build/obj"

# The program's code under test: the services and the data-file reader.
sources=(src/services/*.cpp src/driver/data_file_reader.cpp)
objects=()
pids=()
for source in "${sources[@]}"; do
  object="$build/obj/$(echo "$source" | tr '/' '_').o"
  objects+=("$object")
  "$cxx" "${flags[@]}" -fsanitize=fuzzer-no-link -c "$source" -o "$object" &
  pids+=($!)
  if [ ${#pids[@]} -ge "$jobs" ]; then wait "${pids[0]}"; pids=("${pids[@]:1}"); fi
done
for pid in "${pids[@]}"; do wait "$pid"; done

targets=(data_file_fuzzer list_parse_fuzzer)
for target in "${targets[@]}"; do
  "$cxx" "${flags[@]}" -fsanitize=fuzzer "fuzz/$target.cpp" "${objects[@]}" -o "$build/$target"
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"   # grows between runs; the seeds stay in fuzz/corpus
  mkdir -p "$corpus" "$build/artifacts"
  echo "run_fuzzers: $target for ${seconds}s"
  "$build/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target-" "$corpus" "fuzz/corpus/${target%_fuzzer}"
done
echo "run_fuzzers: no crash"
