#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test; replays the fuzz
# targets' corpus; then runs the tests again with the address and
# undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/install_deps.sh
jobs=$(nproc)

cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
ninja -C build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"

# The metadata fuzz targets, built with clang, replay their seeds and the
# kept regression inputs (no fuzzing: the run stays deterministic).
BW_JOBS=$jobs scripts/fuzz_replay.sh build/fuzz

cmake -G Ninja -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DBRINDLEWICK_SANITIZE=ON -DBRINDLEWICK_BENCH=OFF
ninja -C build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"
