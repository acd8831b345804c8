#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, in four passes:
#   1. the plain build (warnings are errors);
#   2. the metadata fuzz targets replaying their seeds and regression inputs;
#   3. every test again with the address and undefined-behaviour sanitizers;
#   4. the tests that start threads with the thread sanitizer.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/install_deps.sh
jobs=$(nproc)

cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEWICK_WERROR=ON
ninja -C build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"

# No fuzzing here: the run stays deterministic.
BW_JOBS=$jobs scripts/fuzz_replay.sh build/fuzz

cmake -G Ninja -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DBRINDLEWICK_WERROR=ON \
  -DBRINDLEWICK_SANITIZE=address -DBRINDLEWICK_BENCH=OFF
ninja -C build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

cmake -G Ninja -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEWICK_WERROR=ON \
  -DBRINDLEWICK_SANITIZE=thread -DBRINDLEWICK_BENCH=OFF
ninja -C build/tsan -j"$jobs" bw_thread_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build/tsan --output-on-failure -j"$jobs" -L threads
