#!/usr/bin/env bash
# Fuzzes the DTM object's entry points for outside input with libFuzzer:
# IPersistStreamInit::Load (kr70-fuzz-Load), IDtmParameter::SetParameters
# (kr70-fuzz-SetParameters) and IDtm::Config (kr70-fuzz-Config). Not part of
# the test run: it needs clang and takes a while.
#
#   bash tools/run-fuzz.sh [runs per target]        (default 1000000)
#
# It installs what is missing (the project's packages, then clang and the
# compiler runtime with libFuzzer), configures a build of its own
# (build-fuzz: clang, AddressSanitizer, UndefinedBehaviorSanitizer and the
# fuzzer's coverage in every library, -O1), builds the targets, writes the
# seeds into build-fuzz/corpus/<target> (where the corpus also grows from
# run to run) and runs each target in parallel processes that share its
# corpus. Findings are written to build-fuzz/findings/<target>/ (replay one
# with `build-fuzz/tools/fuzz/kr70-fuzz-<target> <file>`, and
# KR70_FUZZ_LOG=<file> for the DTM's full trace); each becomes a regression
# input in tests/Dtm/Fuzz. The processes' output is in build-fuzz/logs/.
#
# Environment: KR70_FUZZ_BUILD_DIR (build-fuzz), KR70_FUZZ_JOBS (parallel
# processes per target, 4), KR70_FUZZ_TARGETS ("Load SetParameters Config").
# Exit status: 0 without findings, 1 with findings, 2 on a set-up failure.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000000}
build=${KR70_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${KR70_FUZZ_JOBS:-4}
targets=${KR70_FUZZ_TARGETS:-Load SetParameters Config}
if ! [[ "$runs" =~ ^[0-9]+$ && "$jobs" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [runs per target]   (KR70_FUZZ_JOBS: a positive number)" >&2
  exit 2
fi

bash tools/install-deps.sh
# clang and its runtime (libFuzzer) are needed here only, not by the tests.
if ! command -v clang++ >/dev/null 2>&1 || ! dpkg -s libclang-rt-14-dev >/dev/null 2>&1; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends clang libclang-rt-14-dev
fi

# Every library gets the fuzzer's coverage (fuzzer-no-link); only the
# targets link libFuzzer itself. -O1 keeps the sanitizers' reports readable
# and runs several times faster than -O0; assertions stay on.
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKR70_SANITIZE=ON -DKR70_FUZZ=ON -DKR70_BENCHMARKS=OFF \
  -DCMAKE_C_FLAGS="-O1 -fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-O1 -fsanitize=fuzzer-no-link" >/dev/null
cmake --build "$build" --target kr70_fuzz --parallel "$jobs"

fuzz="$build/tools/fuzz"
corpus="$PWD/$build/corpus"
findings="$PWD/$build/findings"
logs="$PWD/$build/logs"
mkdir -p "$corpus" "$findings" "$logs"
# The harness's temporary folders (registry, application data) go here and
# are removed with every run.
export TMPDIR="$PWD/$build/tmp"
rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"
"$fuzz/kr70-fuzz-seeds" "$corpus/Load" "$corpus/SetParameters" "$corpus/Config"

# Generous AddressSanitizer settings would slow every run; a finding is
# replayed with the defaults.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=10:detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/fuzz/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

max_len_of() {
  case "$1" in
    Load) echo 8192 ;;          # a data set with its texts and repository
    SetParameters) echo 8192 ;; # a parameter document with exported variables
    Config) echo 2048 ;;        # a user information document
  esac
}

status=0
summary=()
for target in $targets; do
  binary="$fuzz/kr70-fuzz-$target"
  [ -x "$binary" ] || { echo "no fuzz target $target" >&2; exit 2; }
  mkdir -p "$corpus/$target" "$findings/$target"
  per_job=$(( (runs + jobs - 1) / jobs ))
  echo "== $target: $jobs processes x $per_job runs, max_len $(max_len_of "$target")"
  start=$(date +%s)
  pids=()
  for job in $(seq 1 "$jobs"); do
    "$binary" -runs="$per_job" -max_len="$(max_len_of "$target")" -timeout=30 \
      -dict=tools/fuzz/fdt.dict -artifact_prefix="$findings/$target/" -print_final_stats=1 \
      -seed="$(( start % 100000 * 10 + job ))" "$corpus/$target" >"$logs/$target-$job.log" 2>&1 &
    pids+=($!)
  done
  failed=0
  for pid in "${pids[@]}"; do
    wait "$pid" || failed=$((failed + 1))
  done
  seconds=$(( $(date +%s) - start ))
  [ "$seconds" -gt 0 ] || seconds=1
  executed=$(cat "$logs/$target"-*.log | awk '/stat::number_of_executed_units:/ {sum += $2} END {print sum + 0}')
  found=$(find "$findings/$target" -type f -newermt "@$start" | wc -l)
  line="$target: $executed runs in ${seconds}s, $((executed / seconds)) exec/s over $jobs processes, corpus $(ls "$corpus/$target" | wc -l) inputs, $found new findings, $failed processes ended early"
  echo "$line"
  summary+=("$line")
  if [ "$found" -gt 0 ] || [ "$failed" -gt 0 ]; then
    status=1
    grep -h -A3 -E "ERROR: |kr70fuzz: |SUMMARY: " "$logs/$target"-*.log | head -40 || true
  fi
done
rm -rf "$TMPDIR"

echo
echo "Summary (findings in $findings, logs in $logs):"
printf '  %s\n' "${summary[@]}"
exit "$status"
