#!/usr/bin/env bash
# Scan-speed benchmark: builds, generates the 2 GiB benchmark image (once),
# puts it in the page cache and prints, median of 5 runs each:
#   dd bs=50M (the reads the reader makes), cat (for information),
#   the carver alone, the deep scan's cluster map alone, and the whole CLI recovery with its peak memory,
#   plus the CLI with the origin filter and day folders against without,
#   the CLI with --deep against without, and both on a generated FAT32 card
#   with a third of its pictures in pieces (BW_BENCH_CARD_SIZE, default 1G;
#   made once), with the pictures rebuilt and given up, and the peak memory of
#   both on a card of pictures whose headers claim 65535 x 65535 pixels;
#   then the reach of the deep scan: cards whose pieces lie anywhere (near,
#   far, below the break, two to four pieces, progressive pictures broken in
#   any scan, thumbnails inside pictures), with what --deep made of each kind
#   of picture, and the time and peak memory against the default scan.
# Output goes to a tmpfs folder. Usage: scripts/run_benchmarks.sh [DATA_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
data=${1:-${BW_BENCH_DIR:-/var/tmp/brindlewick-bench}}
runs=${BW_BENCH_RUNS:-5}
build=${BW_BUILD_DIR:-build/release}
mkdir -p "$data"
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEWICK_WERROR=ON >/dev/null
ninja -C "$build" bw-gen bw-bench-carver bw-bench-metadata bw-bench-recall bw-bench-clustermap bw-bench-heads bw-measure brindlewick-cli >/dev/null
image=$data/bench.img
if [ ! -s "$image" ]; then
  "$build/testgen/bw-gen" bench-image "$image" --size 2G --manifest "$data/bench.manifest"
fi
out=$(mktemp -d /dev/shm/bw-bench.XXXXXX)
trap 'rm -rf "$out"' EXIT
cat "$image" > /dev/null  # into the page cache

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds_of() { "$build/bench/bw-measure" "$@" | sed -n 's/.*seconds=\([0-9.]*\).*/\1/p'; }

size=$(stat -c %s "$image")
gbps() { awk -v s="$size" -v t="$1" 'BEGIN { printf "%.2f GB/s", s / t / 1e9 }'; }

dd_times=(); cat_times=(); cli_times=(); cli_rss=(); filt_times=(); deep_times=(); deep_rss=()
for ((i = 0; i < runs; i++)); do
  dd_times+=("$(seconds_of dd if="$image" of=/dev/null bs=50M status=none)")
  cat_times+=("$(seconds_of sh -c "cat '$image' > /dev/null")")
  rm -rf "$out"/plain; mkdir -p "$out/plain"
  line=$("$build/bench/bw-measure" "$build/cli/brindlewick-cli" recover "$image" "$out/plain" 2>/dev/null | tail -1)
  cli_times+=("$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
  cli_rss+=("$(sed -n 's/.*maxrss_kib=\([0-9]*\).*/\1/p' <<<"$line")")
  rm -rf "$out"/filtered; mkdir -p "$out/filtered"
  filt_times+=("$(seconds_of "$build/cli/brindlewick-cli" recover "$image" "$out/filtered" --only camera,software --sort day 2>/dev/null)")
  rm -rf "$out"/filtered "$out"/deep; mkdir -p "$out/deep"
  line=$("$build/bench/bw-measure" "$build/cli/brindlewick-cli" recover "$image" "$out/deep" --deep 2>/dev/null | tail -1)
  deep_times+=("$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
  deep_rss+=("$(sed -n 's/.*maxrss_kib=\([0-9]*\).*/\1/p' <<<"$line")")
  rm -rf "$out"/deep
done
dd_m=$(printf '%s\n' "${dd_times[@]}" | median)
cat_m=$(printf '%s\n' "${cat_times[@]}" | median)
cli_m=$(printf '%s\n' "${cli_times[@]}" | median)
filt_m=$(printf '%s\n' "${filt_times[@]}" | median)
rss_max=$(printf '%s\n' "${cli_rss[@]}" | sort -n | tail -1)
deep_m=$(printf '%s\n' "${deep_times[@]}" | median)
deep_rss_max=$(printf '%s\n' "${deep_rss[@]}" | sort -n | tail -1)
saved=$(find "$out/plain" -name '*.jpg' | wc -l)

echo "image: $image ($size bytes, $(($(wc -l < "$data/bench.manifest") - 1)) pictures placed), median of $runs runs"
echo "dd bs=50M:           ${dd_m} s  ($(gbps "$dd_m"))"
echo "cat:                 ${cat_m} s  ($(gbps "$cat_m"))"
"$build/bench/bw-bench-carver" "$image" "$runs"
# What classifying every cluster for the deep scan's map would add to the first pass.
"$build/bench/bw-bench-clustermap" "$image" "$runs" 4096
echo "brindlewick-cli:     ${cli_m} s  ($(gbps "$cli_m")), $(awk -v a="$cli_m" -v b="$dd_m" 'BEGIN{printf "%.2f", a/b}') x dd, peak RSS $((rss_max / 1024)) MiB, $saved pictures saved"
echo "  --only camera,software --sort day: ${filt_m} s, $(awk -v a="$filt_m" -v b="$cli_m" 'BEGIN{printf "%+.1f %%", (a/b-1)*100}') against no filter"
echo "  --deep:            ${deep_m} s, $(awk -v a="$deep_m" -v b="$cli_m" 'BEGIN{printf "%.2f", a/b}') x without, peak RSS $((deep_rss_max / 1024)) MiB"
if [ -x "$build/bench/bw-bench-metadata" ]; then "$build/bench/bw-bench-metadata"; fi

# A card on which a third of the pictures lie in pieces.
card_size=${BW_BENCH_CARD_SIZE:-1G}
card=$data/fragmented-$card_size.img
if [ ! -s "$card" ]; then
  "$build/testgen/bw-gen" fragmented-card "$card" --manifest "$card.manifest" --size "$card_size" \
    --fs fat32 --cluster 32K --fragmented 33 --seed 12 >/dev/null
fi
cat "$card" > /dev/null
card_plain=(); card_deep=(); card_deep_rss=()
for ((i = 0; i < runs; i++)); do
  rm -rf "$out"/card; mkdir -p "$out/card"
  card_plain+=("$(seconds_of "$build/cli/brindlewick-cli" recover "$card" "$out/card" 2>/dev/null)")
  rm -rf "$out"/card; mkdir -p "$out/card"
  line=$("$build/bench/bw-measure" sh -c "'$build/cli/brindlewick-cli' recover '$card' '$out/card' --deep 2>/dev/null > '$out/summary.txt'" | tail -1)
  card_deep+=("$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
  card_deep_rss+=("$(sed -n 's/.*maxrss_kib=\([0-9]*\).*/\1/p' <<<"$line")")
done
# Rebuilt pictures that are byte for byte the ones placed in pieces.
awk -F'\t' '!/^#/ && $2 == "rebuilt" {print $4}' "$card.manifest" | sort > "$out/placed.sha"
exact=$(find "$out/card" -name '*.jpg' -exec sha256sum {} + | awk '{print $1}' | sort | comm -12 - "$out/placed.sha" | wc -l)
card_plain_m=$(printf '%s\n' "${card_plain[@]}" | median)
card_deep_m=$(printf '%s\n' "${card_deep[@]}" | median)
count_of() { sed -n "s/^  $1: *\([0-9]*\).*/\1/p" "$out/summary.txt"; }
placed=$(awk -F'\t' '!/^#/ && $2 == "rebuilt" {n++} END {print n + 0}' "$card.manifest")
echo "fragmented FAT32 card: $card ($(stat -c %s "$card") bytes, $placed two-piece pictures placed), median of $runs runs"
echo "  default:           ${card_plain_m} s"
echo "  --deep:            ${card_deep_m} s, $(count_of "pictures rebuilt") pictures rebuilt ($exact of the $placed byte for byte), $(count_of "pictures given up") given up, $(count_of "wide-start pictures") wide-start pictures, peak RSS $(($(printf '%s\n' "${card_deep_rss[@]}" | sort -n | tail -1) / 1024)) MiB"

# A card whose pictures' frame headers claim 65535 x 65535 pixels: the deep
# scan's memory must follow the bytes, not the header (at most the default
# scan's peak plus 64 MiB).
huge=$data/huge-frame.img
if [ ! -s "$huge" ]; then "$build/testgen/bw-gen" huge-frame-card "$huge" >/dev/null; fi
rss_of() { sed -n 's/.*maxrss_kib=\([0-9]*\).*/\1/p'; }
rm -rf "$out"/huge; mkdir -p "$out/huge"
huge_plain=$("$build/bench/bw-measure" "$build/cli/brindlewick-cli" recover "$huge" "$out/huge" 2>/dev/null | tail -1 | rss_of)
rm -rf "$out"/huge; mkdir -p "$out/huge"
huge_deep=$("$build/bench/bw-measure" "$build/cli/brindlewick-cli" recover "$huge" "$out/huge" --deep 2>/dev/null | tail -1 | rss_of)
echo "crafted 65535 x 65535 headers: peak RSS default $((huge_plain / 1024)) MiB, --deep $((huge_deep / 1024)) MiB"

# The reach of the deep scan (made once each): a card of the benchmark card's
# size with a third of its pictures in pieces lying anywhere, one without
# pieces, and two of 256 MiB: exFAT with 4 KiB clusters, and a nearly full
# FAT32 card whose pieces follow the holes and wrap round its end. Per kind
# of picture: placed, rebuilt byte for byte (exact), wrong rebuilds called
# ok, given up, standard files left ok though broken (unmarked), and missed.
reach_card() {  # NAME ARGS...: makes $data/NAME.img once
  local name=$1; shift
  if [ ! -s "$data/$name.img" ]; then
    "$build/testgen/bw-gen" reach-card "$data/$name.img" --manifest "$data/$name.tsv" "$@" >/dev/null
  fi
}
reach_card "reach-$card_size" --size "$card_size" --fs fat32 --cluster 32K --fragmented 33 --seed 12
reach_card "whole-$card_size" --size "$card_size" --fs fat32 --cluster 32K --fragmented 0 --embedded 0 --seed 13
reach_card reach-exfat-4k --size 256M --fs exfat --cluster 4K --fragmented 50 --min-mp 0.3 --max-mp 3 --seed 21
reach_card reach-nearly-full --size 256M --fs fat32 --cluster 4K --nearly-full --min-mp 0.3 --max-mp 3 --seed 22
measure_line() { "$build/bench/bw-measure" "$@" 2>/dev/null | tail -1; }
for name in "reach-$card_size" "whole-$card_size" reach-exfat-4k reach-nearly-full; do
  img=$data/$name.img
  cat "$img" > /dev/null
  plain_t=(); plain_r=(); deep_t=(); deep_r=()
  card_runs=$runs
  case "$name" in reach-exfat-4k | reach-nearly-full) card_runs=1 ;; esac
  for ((i = 0; i < card_runs; i++)); do
    rm -rf "$out"/reach; mkdir -p "$out/reach"
    line=$(measure_line "$build/cli/brindlewick-cli" recover "$img" "$out/reach")
    plain_t+=("$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
    plain_r+=("$(sed -n 's/.*maxrss_kib=\([0-9]*\).*/\1/p' <<<"$line")")
    rm -rf "$out"/reach "$out/reach.report"; mkdir -p "$out/reach"
    line=$(measure_line "$build/cli/brindlewick-cli" recover "$img" "$out/reach" --deep --report "$out/reach.report")
    deep_t+=("$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$line")")
    deep_r+=("$(sed -n 's/.*maxrss_kib=\([0-9]*\).*/\1/p' <<<"$line")")
  done
  pt=$(printf '%s\n' "${plain_t[@]}" | median)
  dt=$(printf '%s\n' "${deep_t[@]}" | median)
  pr=$(printf '%s\n' "${plain_r[@]}" | sort -n | tail -1)
  dr=$(printf '%s\n' "${deep_r[@]}" | sort -n | tail -1)
  echo "reach card $name ($(stat -Lc %s "$img") bytes), median of $card_runs runs:"
  echo "  default ${pt} s, peak RSS $((pr / 1024)) MiB; --deep ${dt} s ($(awk -v a="$dt" -v b="$pt" 'BEGIN{printf "%.2f", a/b}') x), peak RSS $((dr / 1024)) MiB ($(( (dr - pr) / 1024 )) MiB more)"
  "$build/bench/bw-bench-recall" "$data/$name.tsv" "$out/reach" "$out/reach.report"
  # Where a continuation search over the cluster map would start from.
  [ "$name" = "whole-$card_size" ] || "$build/bench/bw-bench-heads" "$img" "$data/$name.tsv"
  rm -rf "$out"/reach "$out/reach.report"
done
