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

# The update tests sign with a key pair of this checkout's own, made once into
# the build folder (never into the repository); every build takes its public key.
key_dir=build/update-key
if [ ! -f "$key_dir/update.key" ] || [ ! -f "$key_dir/update.pub" ]; then
  mkdir -p "$key_dir"
  minisign -G -f -W -p "$key_dir/update.pub" -s "$key_dir/update.key" >/dev/null
fi
key_options=(-DBRINDLEWICK_UPDATE_PUBLIC_KEY="$(sed -n 2p "$key_dir/update.pub")"
             -DBRINDLEWICK_UPDATE_TEST_SECRET_KEY="$PWD/$key_dir/update.key")

cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEWICK_WERROR=ON \
  "${key_options[@]}"
ninja -C build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"

# No fuzzing here: the run stays deterministic.
BW_JOBS=$jobs scripts/fuzz_replay.sh build/fuzz

cmake -G Ninja -S . -B build/asan -DCMAKE_BUILD_TYPE=Debug -DBRINDLEWICK_WERROR=ON \
  -DBRINDLEWICK_SANITIZE=address -DBRINDLEWICK_BENCH=OFF "${key_options[@]}"
ninja -C build/asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/asan --output-on-failure -j"$jobs"

cmake -G Ninja -S . -B build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEWICK_WERROR=ON \
  -DBRINDLEWICK_SANITIZE=thread -DBRINDLEWICK_BENCH=OFF "${key_options[@]}"
ninja -C build/tsan -j"$jobs" bw_thread_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build/tsan --output-on-failure -j"$jobs" -L threads
