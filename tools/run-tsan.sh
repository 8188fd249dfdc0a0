#!/usr/bin/env bash
# Installs what is missing, builds everything with ThreadSanitizer (in
# build-tsan; the benchmarks are left out) and runs the whole test suite
# under it. Arguments go to ctest, for example `--repeat until-fail:5` or
# `-L dtm`. Every data race, use after free, lock-order inversion or misuse of
# a mutex that ThreadSanitizer reports fails the test that ran into it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
build=${KR70_TSAN_BUILD_DIR:-build-tsan}
started=$SECONDS
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKR70_TSAN=ON -DKR70_BENCHMARKS=OFF
cmake --build "$build"
built=$SECONDS
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:history_size=4:suppressions=$PWD/tools/tsan.supp}
# The times are reported whether the tests pass or not; the exit code is ctest's.
status=0
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@" || status=$?
echo "ThreadSanitizer suite: build $((built - started)) s, tests $((SECONDS - built)) s"
exit "$status"
