#!/usr/bin/env bash
# Timed fuzzing of the metadata reader: both targets at once, one per core,
# starting from the seed corpus; new inputs go to fuzz-corpus-work/, faults to
# fuzz-corpus-work/<target>/crash-* (keep each as a regression input in
# tests/fixtures/metadata/regressions/ with a test).
#   scripts/fuzz.sh [seconds per target, default 600]   (BW_FUZZ_BUILD: build folder)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
build=${BW_FUZZ_BUILD:-build/fuzz}
fixtures=tests/fixtures/metadata

scripts/fuzz_replay.sh "$build" >/dev/null 2>&1 || scripts/fuzz_replay.sh "$build"
pids=()
for target in fuzz_load_picture fuzz_parse_exif_block; do
  work=fuzz-corpus-work/$target
  mkdir -p "$work/corpus"
  if [ "$target" = fuzz_load_picture ]; then seeds=$fixtures/pictures; else seeds=$fixtures/exif_blocks; fi
  "$build/fuzz/$target" "$work/corpus" "$seeds" "$fixtures/regressions" \
    -max_total_time="$seconds" -malloc_limit_mb=16 -rss_limit_mb=256 -timeout=2 \
    -artifact_prefix="$work/" -print_final_stats=1 >"$work/log.txt" 2>&1 &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
for target in fuzz_load_picture fuzz_parse_exif_block; do
  echo "== $target"
  grep -E "^#[0-9]+" "fuzz-corpus-work/$target/log.txt" | tail -1 || true
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb|ERROR|crash-" "fuzz-corpus-work/$target/log.txt" || true
done
exit $status
