#!/usr/bin/env bash
# Builds the command-line program, makes the sample memory card (a FAT32
# image whose pictures were deleted and which was then quick-formatted),
# recovers it into ./recovered and checks that every picture came back byte
# for byte.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/install_deps.sh

cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build/release brindlewick-cli bw-gen

# ./recovered belongs to this script: it starts empty on every run.
rm -rf ./recovered
mkdir -p ./sample
echo
build/release/testgen/bw-gen card sample/card.img --manifest sample/card.manifest
echo
status=0
build/release/cli/brindlewick-cli recover sample/card.img recovered || status=$?
if [ "$status" -ne 0 ]; then
  echo "demo: the recovery ended with status $status" >&2
  exit "$status"
fi

# Every picture of the manifest must be among the recovered files, whole:
# equal SHA-256 means equal bytes.
expected=$(grep -v '^#' sample/card.manifest | cut -f3 | sort -u)
recovered=$(find recovered -type f -name '*.jpg' -exec sha256sum {} + | cut -c1-64 | sort -u)
missing=$(comm -23 <(echo "$expected") <(echo "$recovered") | wc -l)
total=$(echo "$expected" | wc -l)
echo
if [ "$missing" -ne 0 ]; then
  echo "demo: $missing of $total pictures of the card were not recovered byte for byte" >&2
  exit 1
fi
echo "demo: all $total pictures of the sample card recovered byte for byte into ./recovered"
