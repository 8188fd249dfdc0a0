#!/usr/bin/env bash
# Builds every library, program and test with Clang (in build-clang; the
# benchmarks are left out) with the lock annotations of
# Platform/ThreadSafety.h checked: a guarded member used without its lock, a
# lock taken twice or left held stops the build (-Werror=thread-safety).
# Clang's other warnings stay warnings here (KR70_LOCK_CHECK). Nothing runs.
# The suite checks the product sources the same way, syntax only, in every
# build (tools/check-locks.py, the Locks tests); this script adds the test
# sources and the tools, for a change to a lock those use.
# KR70_LOCK_CHECK_BUILD_DIR chooses another folder, KR70_JOBS the parallel
# jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ is needed (apt-get install clang)" >&2
  exit 2
fi
build=${KR70_LOCK_CHECK_BUILD_DIR:-build-clang}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKR70_LOCK_CHECK=ON \
  -DKR70_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "${KR70_JOBS:-$(nproc)}"
echo "lock check: every target builds"
