#!/usr/bin/env bash
# The fault campaign: installs what is missing, builds the DTM library, the
# framework's satellite library and the campaign program (a plain Release
# build of its own, no sanitizers), and runs every fault kind of the simulated
# transmitter at every exchange of a connect, an upload, a download, the zero
# trim and the DAC trim through the DTM library as a frame drives it. Prints
# each case that did not survive and why, then the table of cases and
# survivors by fault kind and phase; exit code 0 when every case survived.
#
#   bash tools/run-fault-campaign.sh [--phase connect|upload|download|zero|dac]...
#        [--fault TEXT]... [--every N] [--all-cases]          (see --help)
#
# Environment: KR70_CAMPAIGN_BUILD_DIR (default build-campaign) chooses the
# build folder; KR70_BUILD_JOBS the number of parallel build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
build=${KR70_CAMPAIGN_BUILD_DIR:-build-campaign}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKR70_SANITIZE=OFF -DKR70_BENCHMARKS=OFF >/dev/null
cmake --build "$build" ${KR70_BUILD_JOBS:+-j "$KR70_BUILD_JOBS"} --target kr70-fault-campaign TarvonixKR70 fluxBRIDGESatellite_01
exec "$build/tests/Modules/FaultCampaign/kr70-fault-campaign" "$@"
