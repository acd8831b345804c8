#!/usr/bin/env bash
# Builds the metadata fuzz targets with clang and replays only the seed corpus
# (tests/fixtures/metadata) and the kept regression inputs, without fuzzing:
# deterministic, for the test run.
#   scripts/fuzz_replay.sh [build folder, default build/fuzz]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
fixtures=tests/fixtures/metadata

cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DBRINDLEWICK_FUZZ=ON -DBRINDLEWICK_TESTS=OFF -DBRINDLEWICK_BENCH=OFF -DBRINDLEWICK_UI=OFF >/dev/null
ninja -C "$build" -j"${BW_JOBS:-2}" fuzz_load_picture fuzz_parse_exif_block fuzz_segment_chain fuzz_volume_layout

export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
"$build/fuzz/fuzz_load_picture" -runs=0 "$fixtures/pictures" "$fixtures/regressions"
"$build/fuzz/fuzz_parse_exif_block" -runs=0 "$fixtures/exif_blocks" "$fixtures/regressions"
"$build/fuzz/fuzz_segment_chain" -runs=0 "$fixtures/pictures" tests/fixtures/deep/regressions
"$build/fuzz/fuzz_volume_layout" -runs=0 tests/fixtures/deep/volumes tests/fixtures/deep/regressions
echo "fuzz replay: seed corpus and regression inputs ran clean"
