#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test, in four passes:
#   1. the plain build with GCC (warnings are errors), and the Debian package
#      packed from it and checked;
#   2. the fuzz targets replaying their seeds and regression inputs;
#   3. every test again with the address and undefined-behaviour sanitizers;
#   4. the tests that start threads with the thread sanitizer.
# Passes 2 to 4 build with clang (its warnings are errors too).
#
#   ./test.sh          all four passes
#   ./test.sh quick    the plain build and its tests only, for a first check
#
# ccache is used where it is installed (BW_CCACHE=0 turns it off), and lld
# links where it is installed; neither is needed.
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-full}
case "$mode" in
  full | quick) ;;
  *) echo "usage: $0 [quick]" >&2; exit 2 ;;
esac
source scripts/install_deps.sh
jobs=$(nproc)
# One compile more than cores: the compilers wait on the disk part of the time.
build_jobs=$((jobs + 1))

# The update tests sign with a key pair of this checkout's own, made once into
# the build folder (never into the repository); every build takes its public key.
key_dir=build/update-key
if [ ! -f "$key_dir/update.key" ] || [ ! -f "$key_dir/update.pub" ]; then
  mkdir -p "$key_dir"
  minisign -G -f -W -p "$key_dir/update.pub" -s "$key_dir/update.key" >/dev/null
fi
common_options=(-G Ninja -S . -DBRINDLEWICK_WERROR=ON
                -DBRINDLEWICK_UPDATE_PUBLIC_KEY="$(sed -n 2p "$key_dir/update.pub")"
                -DBRINDLEWICK_UPDATE_TEST_SECRET_KEY="$PWD/$key_dir/update.key")
if [ "${BW_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
  common_options+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# GCC links with lld several times faster than with its default linker.
gcc_options=()
if command -v ld.lld >/dev/null; then
  gcc_options+=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)
fi

# Line tables (-g1) are all that the sanitizers' reports and a backtrace
# need; full debug information only makes every compile and link slower.
relwithdebinfo=(-DCMAKE_BUILD_TYPE=RelWithDebInfo
                -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
                -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

timings=()
pass_started=$SECONDS
pass_done() {
  timings+=("$(printf '%-34s %4d s' "$1" $((SECONDS - pass_started)))")
  pass_started=$SECONDS
}
report_timings() {
  ((${#timings[@]})) || return 0
  echo
  echo "test.sh passes:"
  printf '  %s\n' "${timings[@]}"
}
trap report_timings EXIT

# The benchmarks are built in the full run's plain pass (so that they keep
# compiling) and left out of the quick check, which runs none of them.
bench=ON
[ "$mode" = quick ] && bench=OFF
cmake "${common_options[@]}" "${gcc_options[@]}" -B build/release "${relwithdebinfo[@]}" \
  -DBRINDLEWICK_BENCH=$bench
ninja -C build/release -j"$build_jobs"
pass_done "plain: build"
# Twice as many tests as cores: several of the plain tests wait on a clock or
# another process most of their time (the sanitizer passes keep every core busy).
ctest --test-dir build/release --output-on-failure -j"$((jobs * 2))"
pass_done "plain: tests"
[ "$mode" = quick ] && exit 0

# The Debian package, packed from the plain tree (no build of its own: an
# installed copy decides at run time that it never replaces itself), checked
# unpacked, and with CI=true installed and removed again.
scripts/check_package.sh build/release
pass_done "plain: package"

# The sanitizer passes build with clang: it compiles the test files two to
# three times faster than GCC with the sanitizers on, and its address build
# also holds the fuzz targets, so one build serves passes 2 and 3. GCC's
# warnings are the plain pass's. Each folder's files are compiled together
# (unity builds): the plain build has already compiled each file on its own.
clang_options=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
if command -v ld.lld >/dev/null; then
  clang_options+=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld)
fi

# -O1 keeps every report (with frame pointers for whole stacks) and runs the
# window and end-to-end tests several times faster than -O0; no benchmarks.
cmake "${common_options[@]}" "${clang_options[@]}" -B build/address -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DBRINDLEWICK_SANITIZE=address -DBRINDLEWICK_BENCH=OFF -DCMAKE_UNITY_BUILD=ON
ninja -C build/address -j"$build_jobs"
pass_done "address + undefined: build"

# No fuzzing here: the run stays deterministic.
BW_JOBS=$jobs scripts/fuzz_replay.sh build/address
pass_done "fuzz replay"

ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build/address --output-on-failure -j"$jobs"
pass_done "address + undefined: tests"

cmake "${common_options[@]}" "${clang_options[@]}" -B build/thread "${relwithdebinfo[@]}" \
  -DBRINDLEWICK_SANITIZE=thread -DBRINDLEWICK_BENCH=OFF -DCMAKE_UNITY_BUILD=ON
ninja -C build/thread -j"$build_jobs" bw_thread_tests
pass_done "thread: build"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --test-dir build/thread --output-on-failure -j"$jobs" -L threads
pass_done "thread: tests"
