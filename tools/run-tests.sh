#!/usr/bin/env bash
# Installs what is missing, builds the libraries, tools and tests with
# AddressSanitizer and UndefinedBehaviorSanitizer (build-tests; the benchmarks
# build elsewhere, docs/benchmarks.md) and runs the whole test suite.
# KR70_TSAN_SUITE=1 then builds everything with ThreadSanitizer (build-tsan)
# and runs the whole suite again under it (tools/run-tsan.sh); the two runs
# together do not fit the CI's time on two cores, so the ThreadSanitizer run
# is left to tools/run-tsan.sh by default. Each phase reports how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
build=${KR70_BUILD_DIR:-build-tests}
started=$SECONDS
# The Google Benchmark targets are not tests: they build in their own folder
# (docs/benchmarks.md), not here.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKR70_SANITIZE=ON -DKR70_BENCHMARKS=OFF
cmake --build "$build"
built=$SECONDS
# A quarantine of 16 MB for freed memory (the default is 256 MB) and
# allocation stacks of 10 frames (the default is 30), as the fuzz targets run:
# a freed block stays poisoned until 16 MB more has been freed, which still
# catches a use after free within a test, and a report still names the
# allocating and freeing calls. Most of a sanitizer test's CPU goes to the
# allocator: fresh pages for the quarantine and a stack unwound and stored
# for every allocation; these two make an edit-sequence group about a fifth
# cheaper. Set ASAN_OPTIONS to rerun a failure with more (for example
# malloc_context_size=30).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:quarantine_size_mb=16:malloc_context_size=10}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Twice as many tests as cores: many of them spend their time waiting for
# other threads, time limits and process start-up rather than on the CPU.
ctest --test-dir "$build" --output-on-failure -j "$(( $(nproc) * 2 ))"
echo "AddressSanitizer suite: build $((built - started)) s, tests $((SECONDS - built)) s"
if [ "${KR70_TSAN_SUITE:-0}" = "1" ]; then
  tsan_started=$SECONDS
  bash tools/run-tsan.sh
  echo "ThreadSanitizer suite: $((SECONDS - tsan_started)) s (build and tests)"
fi
