#!/usr/bin/env bash
# Replays the fuzz targets' seed corpus (tests/fixtures/metadata) and the kept
# regression inputs, without fuzzing: deterministic, for the test run.
#   scripts/fuzz_replay.sh [build folder, default build/fuzz]
# A folder that is already configured (the test run's clang build with the
# address sanitizer, or a fuzzing build) is used as it is; otherwise a clang
# fuzzing build is configured there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/fuzz}
fixtures=tests/fixtures/metadata
targets=(fuzz_load_picture fuzz_parse_exif_block fuzz_segment_chain fuzz_volume_layout fuzz_dir_entries)

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DBRINDLEWICK_FUZZ=ON -DBRINDLEWICK_TESTS=OFF -DBRINDLEWICK_BENCH=OFF -DBRINDLEWICK_UI=OFF >/dev/null
fi
ninja -C "$build" -j"${BW_JOBS:-2}" "${targets[@]}"

# Each input is named on the command line: libFuzzer then runs every file
# once, whether or not the build around the target counts coverage.
replay() {
  local target=$1
  shift
  local inputs=()
  mapfile -t inputs < <(find "$@" -type f | sort)
  echo "$target: ${#inputs[@]} inputs"
  "$build/fuzz/$target" "${inputs[@]}" >"$build/fuzz/$target.replay.log" 2>&1 ||
    { cat "$build/fuzz/$target.replay.log"; return 1; }
}
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1
replay fuzz_load_picture "$fixtures/pictures" "$fixtures/regressions"
replay fuzz_parse_exif_block "$fixtures/exif_blocks" "$fixtures/regressions"
replay fuzz_segment_chain "$fixtures/pictures" tests/fixtures/deep/regressions
replay fuzz_volume_layout tests/fixtures/deep/volumes tests/fixtures/deep/regressions
replay fuzz_dir_entries tests/fixtures/names
echo "fuzz replay: seed corpus and regression inputs ran clean"
