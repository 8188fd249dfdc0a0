#!/usr/bin/env bash
# Fuzzes every entry point for outside input with libFuzzer, one target
# after the other, the slowest first:
#   the DTM object (tools/fuzz/DtmFuzzHarness.h): IPersistStreamInit::Load
#     (Load), IDtmParameter::SetParameters (SetParameters), IDtm::Config
#     (Config), what a control hands the DTM as a list of calls
#     (ControlSession: _SetParameterValue, _ManageEditSession,
#     _GetControlsViewData, _SetMethodResponse, methods started and
#     cancelled), the frame's function calls (FrameFunctions:
#     InvokeFunctionRequest, GetActiveXGuid/ProgId, GetDocumentation,
#     GetFunctions), the frame's other documents (FrameDocuments:
#     Environment, InitNew, UploadRequest/DownloadRequest, GetParameters, the
#     channel object's GetChannelParameters, SetChannelParameters and
#     AddSupportedProtocol), the control objects of both control libraries
#     on the DTM (ControlObjects: IDtmActiveXControl::Init and
#     PrepareToRelease, IUpdateUI::OnUpdateUI with any id and value,
#     CreateControlWindow, the DTM's status document as the controls read
#     it) and the files read at start (StartFiles: the
#     registry file, NLS/Language.xml, XML/DTMSettings.xml, XML/DTMInfo.xml);
#     the wire (Wire: IDtm::SetCommunication with a channel whose answers come
#     from the input, well-framed or any text, in time, late, twice, out of
#     order or never; uploads, downloads, online reads and writes, methods);
#   the HART road: requests to the frame's HART channel (Channel), the
#     frame's answers on the DTM's side (HartReply), reply frames from the
#     wire into the frame's HART master (HartMaster), request frames to the
#     simulated transmitter (HartSimulator);
#   the device model: the data set's section (DataSetSection) and the import
#     of exported variables (ImportVariables);
#   the platform: the BMP reader (Bmp) and dialogs from templates
#     (DialogTemplate);
#   the control libraries (tools/fuzz/ControlsFuzzHarness.h): the layout
#     description (LayoutDescription), a view's control data (ViewData), a
#     method page (MethodPage) and the text of each edit control (EditText);
#     "Controls" stands for these four;
#   the test frame's command line and --answer texts (TestFrameArgs).
# Not part of the test run: it needs clang and takes a while; the suite
# replays every target's seeds or sound inputs and every input a target ever
# failed on (see below).
#
#   bash tools/run-fuzz.sh [runs per target]        (default 1000000)
#
# It installs what is missing (the project's packages, then clang and the
# compiler runtime with libFuzzer), configures a build of its own
# (build-fuzz: clang, AddressSanitizer, UndefinedBehaviorSanitizer and the
# fuzzer's coverage in every library, -O1; through ccache when it is there,
# or the launcher named in CMAKE_CXX_COMPILER_LAUNCHER), builds the targets,
# writes the seeds into build-fuzz/corpus/<target> (where the corpus also
# grows from run to run) and fuzzes each target in parallel processes that
# share the corpus: the DTM's targets in libFuzzer's jobs mode (long-lived
# processes, each with its share of the runs and its log in
# build-fuzz/logs/<target>/; one that finds something stops), the others in
# its fork mode (short jobs that go on after a finding).
# Findings are written to build-fuzz/findings/<target>/ and summed up by
# their first report line. Replay one with
# `build-fuzz/tools/fuzz/kr70-fuzz-<target> <file>` (KR70_FUZZ_LOG=<file>
# writes the DTM's full trace; a finding of the DTM's targets that does not
# replay alone replays with the inputs before it, which KR70_FUZZ_RECORD=<folder>
# keeps for each process, see tools/fuzz/DtmFuzzHarness.h); once mended, it
# becomes a regression input:
# tests/Dtm/Fuzz/inputs/<target>/ for the DTM's targets,
# tests/tools/HartSimulator/fuzz-inputs/ for the simulated transmitter,
# tests/tools/HartChannel/fuzz-inputs/ for the HART master (a channel
# finding a test case in tests/tools/HartChannel),
# tests/tools/TestFrame/fuzz-inputs/ for the test frame's command line,
# tests/UI/Shell/fuzz-inputs/<target>/ for the controls' targets. The
# fuzzers' output is in build-fuzz/logs/.
#
# Environment: KR70_FUZZ_BUILD_DIR (build-fuzz), KR70_FUZZ_JOBS (parallel
# processes per target, 2), KR70_FUZZ_TARGETS (all of them, in the order
# above by their speed), KR70_FUZZ_SECONDS (the most seconds per target,
# none by default).
# Exit status: 0 without findings, 1 with findings; 2 for bad arguments, and
# the failing command's own status when the installation or the build fails.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000000}
build=${KR70_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${KR70_FUZZ_JOBS:-2}
seconds_each=${KR70_FUZZ_SECONDS:-0}
# The slowest first (inputs a second in one process, 300 inputs of the grown
# corpus replayed on one core of the shared machine under load, with the
# flags below): FrameDocuments about 110, Load about 100, ControlSession
# about 150, StartFiles about 210, FrameFunctions and SetParameters some
# hundreds, the others some hundreds to thousands (with the entropic
# schedule, see flags_of: FrameDocuments 32, StartFiles 38, Load 43,
# ControlSession 61). In fork mode a process ran a fifth to a half of that
# on the loaded machine (StartFiles reached a million runs in 50 minutes in 4
# processes, FrameDocuments ran 20 to 50 inputs a second in one); in jobs
# mode, see long_lived, FrameDocuments runs 40 to 55 in each (a million in
# 70 minutes in six processes). Most of an input of the DTM's targets is the
# DTM's own work (a load, or the set-up of a new DTM object, builds its device
# model and process channels). An input that ends with more allocations
# than it freed is run a second time by libFuzzer, and when it is still so,
# the heap is scanned for leaks; each process stops the scans after its
# 1000th (the process's pool of channel texts, which used to keep a new entry
# for each text that came back, now reuses the entry of one that has gone).
# Each process sets the DTM up and replays the corpus before it fuzzes; the
# set-up (LLVMFuzzerInitialize) also runs the target's sound inputs (a wire
# upload and download, the stored seeds), so that what a process builds on
# first use is built before its first input (see WarmUp in
# tools/fuzz/DtmFuzzHarness.h).
targets=${KR70_FUZZ_TARGETS:-FrameDocuments StartFiles Load ControlSession Wire ControlObjects FrameFunctions SetParameters Channel \
  Config Controls ImportVariables DataSetSection HartReply HartSimulator HartMaster DialogTemplate Bmp TestFrameArgs}
targets=$(echo " $targets " | sed 's/ Controls / LayoutDescription ViewData MethodPage EditText /g')
if ! [[ "$runs" =~ ^[1-9][0-9]*$ && "$jobs" =~ ^[1-9][0-9]*$ && "$seconds_each" =~ ^[0-9]+$ ]]; then
  echo "usage: $0 [runs per target]   (runs and KR70_FUZZ_JOBS: positive numbers)" >&2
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
# and runs several times faster than -O0; assertions stay on. clang's
# unused-private-field warning (which g++, the compiler of every other build,
# does not have) stays a warning here, so that a member kept for later does
# not stop the fuzz build. ccache is used when it is there.
launcher=()
if [ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-$CMAKE_CXX_COMPILER_LAUNCHER}"
            -DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER")
elif command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKR70_SANITIZE=ON -DKR70_FUZZ=ON -DKR70_BENCHMARKS=OFF "${launcher[@]}" \
  -DCMAKE_C_FLAGS="-O1 -fsanitize=fuzzer-no-link" \
  -DCMAKE_CXX_FLAGS="-O1 -fsanitize=fuzzer-no-link -Wno-error=unused-private-field" >/dev/null
# Only what the chosen targets need: the DTM's targets share one seed
# program, the simulated transmitter has its own, the HART replies' seeds
# are files (tools/fuzz/seeds/HartReply).
build_targets=()
dtm_targets=0
devicemodel_targets=0
for target in $targets; do
  case "$target" in
    HartSimulator) build_targets+=(kr70_fuzz_hart) ;;
    DataSetSection|ImportVariables) build_targets+=("kr70-fuzz-$target"); devicemodel_targets=1 ;;
    HartReply|HartMaster|TestFrameArgs|Bmp|DialogTemplate) build_targets+=("kr70-fuzz-$target") ;;
    LayoutDescription|ViewData|MethodPage|EditText) build_targets+=("kr70-fuzz-$target") ;;
    *) build_targets+=("kr70-fuzz-$target"); dtm_targets=1 ;;
  esac
done
[ "$dtm_targets" -eq 0 ] || build_targets+=(kr70-fuzz-seeds)
[ "$devicemodel_targets" -eq 0 ] || build_targets+=(kr70-fuzz-devicemodel-seeds)
cmake --build "$build" --target "${build_targets[@]}" --parallel "$jobs"

fuzz="$build/tools/fuzz"
corpus="$PWD/$build/corpus"
findings="$PWD/$build/findings"
logs="$PWD/$build/logs"
mkdir -p "$corpus" "$findings" "$logs"
# The harness's temporary folders (registry, application data) and the fork
# mode's work folders go here, a folder for each run of this script (runs on
# other cores may share the build), removed when the run ends.
export TMPDIR="$PWD/$build/tmp/run-$$"
rm -rf "$TMPDIR" && mkdir -p "$TMPDIR"
[ "$dtm_targets" -eq 0 ] || "$fuzz/kr70-fuzz-seeds" "$corpus/Load" "$corpus/SetParameters" "$corpus/Config" "$corpus/Channel" \
  "$corpus/Wire"
# Targets with seed files of their own.
for target in $targets; do
  if [ -d "tools/fuzz/seeds/$target" ]; then
    mkdir -p "$corpus/$target"
    cp tools/fuzz/seeds/"$target"/* "$corpus/$target/"
  fi
done
[ ! -x "$fuzz/kr70-fuzz-hart-seeds" ] || "$fuzz/kr70-fuzz-hart-seeds" "$corpus/HartSimulator"
if [ "$devicemodel_targets" -ne 0 ]; then
  mkdir -p "$corpus/DataSetSection" "$corpus/ImportVariables"
  "$fuzz/kr70-fuzz-devicemodel-seeds" "$corpus/DataSetSection" "$corpus/ImportVariables"
fi

# No allocation context and a smaller quarantine of freed memory
# keep the runs fast; a finding is replayed with the defaults. With the
# default quarantine (256 MB) every allocation of an input takes memory that
# has left the caches and is faulted in again, which costs the DTM's targets
# two to four times the input's own work (per input, replayed on one core:
# Load 22 ms against 7.5 ms, FrameFunctions 17.5 against 5.1, FrameDocuments
# 17.5 against 4.8, ControlSession 8.0 against 3.2, StartFiles 18.8 against
# 7.7). Freed memory is still held back for 16 MB of later frees: a use
# after free within that span is still reported. No allocation stack is
# recorded (malloc_context_size=0): walking and storing ten frames for every
# allocation and free took a tenth of the Wire target's processor time
# (the stack depot and the unwinding in a profile; 200 inputs of a grown
# corpus replayed on one core of the loaded machine: 14.6 against 16.3 to
# 16.8 ms an input, the runs scattering by about 1 ms); a report of the
# fuzzing then shows where the fault is, not where the memory came from or
# went, which the replay of the finding with the defaults (cause_of, or by
# hand) shows. New
# memory is still filled (its pattern makes a read of what was never written
# fail alike at every run). The suppressions are the test run's (libxml2's
# per-thread state, see the file).
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0:quarantine_size_mb=16:detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tools/fuzz/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

max_len_of() {
  case "$1" in
    Load) echo 8192 ;;          # a data set with its texts and repository
    SetParameters) echo 8192 ;; # a parameter document with exported variables
    Config) echo 2048 ;;        # a user information document
    Channel) echo 2048 ;;       # a request document of the HART channel
    HartReply) echo 4096 ;;     # a response document of the HART channel
    HartSimulator) echo 1024 ;; # a conversation of request frames
    DataSetSection) echo 4096 ;; # the section of the transmitter (about 2 KB)
    ImportVariables) echo 16384 ;; # a parameter document with the exported variables
    Bmp) echo 4096 ;;           # a small bitmap file with its colour table
    DialogTemplate) echo 1024 ;; # a template of up to 16 items with short texts
    LayoutDescription) echo 4096 ;; # the whole interface's description is about 3 KB
    ViewData) echo 2048 ;;      # control data of a view of 14 controls
    MethodPage) echo 4096 ;;    # a page with its layout, data and response
    EditText) echo 1024 ;;      # a pasted text of a few hundred characters
    ControlSession) echo 2048 ;; # a session of some dozen calls with their texts
    Wire) echo 4096 ;;          # calls and the answers of an upload (some 30 records)
    ControlObjects) echo 2048 ;; # some dozen calls with status documents and notification texts
    FrameFunctions) echo 4096 ;; # function-call documents of a few hundred bytes
    FrameDocuments) echo 4096 ;; # device type, version and channel documents
    StartFiles) echo 8192 ;;    # a settings or branding file (under 3 KB), a registry file
    HartMaster) echo 512 ;;     # a few steps and their reply frames (at most 280 bytes each)
    TestFrameArgs) echo 512 ;;  # a command line of some options and answers
  esac
}

dict_of() {
  case "$1" in
    HartSimulator) echo tools/fuzz/hart.dict ;;
    Bmp) echo tools/fuzz/bmp.dict ;;
    DialogTemplate) echo tools/fuzz/dialog.dict ;;
    LayoutDescription|ViewData|MethodPage|EditText) echo tools/fuzz/controls.dict ;;
    ControlSession|FrameFunctions|FrameDocuments) echo tools/fuzz/calls.dict ;;
    StartFiles) echo tools/fuzz/startfiles.dict ;;
    Wire) echo tools/fuzz/wire.dict ;;
    ControlObjects) echo tools/fuzz/controlobjects.dict ;;
    HartMaster) echo tools/fuzz/hartmaster.dict ;;
    TestFrameArgs) echo tools/fuzz/testframe.dict ;;
    *) echo tools/fuzz/fdt.dict ;;
  esac
}

# Flags of a target's own: the test frame's command line prints its usage for
# every refused input (its output is closed; libFuzzer's own stays), and the
# jump back from its exit skips destructors, whose memory the target keeps
# out of the leak check; libFuzzer's own leak check would still run after
# every such input (a hundred times slower), so it is off there.
#
# The DTM's targets run without libFuzzer's entropic schedule (-entropic=0,
# the schedule of earlier libFuzzer versions): an input of theirs reaches
# some 50,000 coverage features, and the entropic schedule keeps every
# feature seen fewer than 256 times in a list of "rare" ones that it
# searches from end to end for each feature of each input. That search
# took half of every input's time (more in the first minutes of each fork
# job, which starts its counts anew): FrameDocuments ran 2,000 inputs of its
# grown corpus and their mutations in 101 s with it and 53 s without, and
# reached as many features (56,025 against 55,843).
#
# They also mutate up to -max_len from the start (-len_control=0). With
# libFuzzer's default the limit on a mutation's length starts at the
# longest input of the corpus and grows only after some thousand inputs
# without a new one, which these targets, at some dozens of inputs a second,
# never gave it: whole runs stayed at their longest seed (Wire 675,
# ControlSession 207, FrameDocuments 1,362 bytes) while their inputs are
# lists of calls that grow by records.
flags_of() {
  case "$1" in
    TestFrameArgs) echo -close_fd_mask=3 -detect_leaks=0 ;;
    Load|SetParameters|Config|ControlSession|FrameFunctions|FrameDocuments|StartFiles|Wire|ControlObjects) echo -entropic=0 -len_control=0 ;;
  esac
}

# The DTM's targets run in libFuzzer's jobs mode: as many long-lived
# processes, each fuzzing its share of the runs and taking up what the others
# add to the shared corpus folder. Fork mode starts a new process for every
# job, which sets the DTM's environment up again and replays its share of the
# corpus, and the parent merges each job's finds by running them once more in
# a process of its own: for these targets, whose set-up is most of an
# input's cost, that left each process 20 to 25 inputs a second against 40
# to 55 in a long-lived one (FrameDocuments, six processes on six loaded
# cores: 115 against 250 to 330 a second). A process that finds something
# stops there (its input is in the findings); the others go on.
long_lived() {
  case "$1" in
    Load|SetParameters|Config|ControlSession|FrameFunctions|FrameDocuments|StartFiles|Wire|ControlObjects) return 0 ;;
    *) return 1 ;;
  esac
}

# The first report line of a finding, replayed alone.
cause_of() {
  ASAN_OPTIONS=detect_leaks=1 timeout 120 "$1" "$2" 2>&1 |
    grep -m1 -E "kr70fuzz: |ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error: " |
    sed -E 's/==[0-9]+==//; s/ on address 0x[0-9a-f]+.*//; s/ \(pc 0x.*//' || true
}

status=0
summary=()
for target in $targets; do
  binary="$fuzz/kr70-fuzz-$target"
  [ -x "$binary" ] || { echo "no fuzz target $target" >&2; exit 2; }
  mkdir -p "$corpus/$target" "$findings/$target"
  echo "== $target: $runs runs in $jobs processes, max_len $(max_len_of "$target")"
  start=$(date +%s)
  if long_lived "$target"; then
    # The runs shared out among the processes; each writes its log
    # (fuzz-<n>.log) into the folder it starts in.
    rm -rf "${logs:?}/$target" && mkdir -p "$logs/$target"
    binary_path=$(realpath "$binary")
    dict_path=$(realpath "$(dict_of "$target")")
    # shellcheck disable=SC2046
    (cd "$logs/$target" && "$binary_path" -jobs="$jobs" -workers="$jobs" \
      -runs="$(( (runs + jobs - 1) / jobs ))" -max_total_time="$seconds_each" \
      -max_len="$(max_len_of "$target")" -timeout=30 -dict="$dict_path" $(flags_of "$target") \
      -artifact_prefix="$findings/$target/" "$corpus/$target") >"$logs/$target.log" 2>&1 || status=1
    # Each process's last count, summed; the coverage of the process that saw most.
    executed=0
    coverage=""
    best=-1
    for log in "$logs/$target"/fuzz-*.log; do
      [ -f "$log" ] || continue
      last=$(grep -E '^#[0-9]+[[:space:]]' "$log" | tail -1 || true)
      [ -n "$last" ] || continue
      executed=$(( executed + $(echo "$last" | sed -E 's/^#([0-9]+).*/\1/') ))
      cov=$(echo "$last" | sed -nE 's/.*cov: ([0-9]+) ft: [0-9]+.*/\1/p')
      if [ -n "$cov" ] && [ "$cov" -gt "$best" ]; then
        best=$cov
        coverage=$(echo "$last" | sed -nE 's/.*(cov: [0-9]+ ft: [0-9]+).*/\1/p')
      fi
    done
  else
    # shellcheck disable=SC2046
    "$binary" -fork="$jobs" -ignore_crashes=1 -runs="$runs" -max_total_time="$seconds_each" \
      -max_len="$(max_len_of "$target")" -timeout=30 -dict="$(dict_of "$target")" $(flags_of "$target") \
      -artifact_prefix="$findings/$target/" "$corpus/$target" >"$logs/$target.log" 2>&1 || status=1
    last=$(grep -E '^#[0-9]+: cov:' "$logs/$target.log" | tail -1 || true)
    executed=$(echo "$last" | sed -nE 's/^#([0-9]+):.*/\1/p')
    executed=${executed:-0}
    coverage=$(echo "$last" | sed -nE 's/^#[0-9]+: (cov: [0-9]+ ft: [0-9]+).*/\1/p')
  fi
  seconds=$(( $(date +%s) - start ))
  [ "$seconds" -gt 0 ] || seconds=1
  mapfile -t new < <(find "$findings/$target" -type f -newermt "@$start" | sort)
  line="$target: $executed runs in ${seconds}s, $((executed / seconds)) exec/s in $jobs processes, ${coverage:-no coverage line}, corpus $(ls "$corpus/$target" | wc -l) inputs, ${#new[@]} findings"
  echo "$line"
  summary+=("$line")
  if [ "${#new[@]}" -gt 0 ]; then
    status=1
    # Grouped by cause, from at most 40 of them.
    for file in "${new[@]:0:40}"; do
      echo "$(cause_of "$binary" "$file")	$(basename "$file")"
    done | sort | awk -F'\t' '{count[$1]++; if (!($1 in first)) first[$1] = $2} END {for (c in count) printf "    %4d x %s (e.g. %s)\n", count[c], c, first[c]}' |
      tee -a "$logs/$target.causes"
  fi
done
rm -rf "$TMPDIR"

echo
echo "Summary (findings in $findings, logs in $logs):"
printf '  %s\n' "${summary[@]}"
exit "$status"
