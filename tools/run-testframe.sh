#!/usr/bin/env bash
# The main job: installs what is missing, builds the DTM library, the
# framework's satellite library, the two control libraries and the test
# frame (a plain build of its own, no sanitizers), and runs the test frame,
# which drives the KR70 DTM through an FDT frame's life cycle, with its HART
# channel leading to a simulated KR70 transmitter, and prints what it sees
# (with --ui, also a user session with the online or the offline control).
#
#   bash tools/run-testframe.sh [test frame options]   (see --help)
#
# Environment: KR70_TESTFRAME_BUILD_DIR (default build-testframe in the
# checkout) chooses the build folder. The frame's work folder (registry, data
# set, and the DTM log in its appdata/ folder) is <build folder>/testframe-work,
# the default built into the test frame, unless --work is given.
#
# The script stays in the caller's folder, so relative paths of the options
# (--work, --trace, --dtm, ...) and of KR70_TESTFRAME_BUILD_DIR mean what they
# mean there.
#
# Standard output carries the test frame's report alone: the installation and
# the build write to stderr (on a terminal the build shows one progress line),
# and the build's time follows there.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh" >&2
build=${KR70_TESTFRAME_BUILD_DIR:-$root/build-testframe}
started=$SECONDS
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKR70_SANITIZE=OFF -DKR70_BENCHMARKS=OFF >/dev/null
cmake --build "$build" --target kr70-testframe TarvonixKR70 fluxBRIDGESatellite_01 KR70OnlineUI KR70OfflineUI >&2
echo "kr70-testframe: the test frame's build in $build took $((SECONDS - started)) s" >&2
exec "$build/tools/TestFrame/kr70-testframe" "$@"
