#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when they are
# missing (clang for the lock check of the suite, tools/check-locks.py; lld,
# the linker the build takes when it finds it).
set -euo pipefail
packages=(cmake ninja-build g++ clang lld pkg-config python3 libxml2-dev libpng-dev libgtest-dev libgmock-dev libbenchmark-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi
