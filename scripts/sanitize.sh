#!/usr/bin/env bash
# Reliability run: the whole suite under AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan/), the threading tests under ThreadSanitizer (build-tsan/), then each libFuzzer
# target for a bounded time (build-fuzz/, clang). Exits non-zero on the first finding.
#
#   scripts/sanitize.sh [asan] [tsan] [fuzz]     (default: all three)
#
# ORVANE_FUZZ_SECONDS scales the fuzzing time of every target (default 1: four minutes in all; 0.2
# for a quick run).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
jobs=$(nproc)
suppressions="$repo/scripts/sanitize-suppressions"
# LeakSanitizer follows the threads' dynamic TLS blocks (the GL driver's libLLVM has one) through
# __tls_get_addr and guesses where a block begins from its place in the page: one that glibc's
# malloc happens to put 16 bytes into a page is taken for an old glibc's block behind a header, the
# allocator's chunk header is read as that block's bounds, and the leak check's thread tracer dies
# at exit ("Tracer caught signal 11"). Without the interception those blocks are still scanned, as
# heap reachable from each thread's static TLS.
no_tls_guess=intercept_tls_get_addr=0
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(asan tsan fuzz)

# configure_sanitized <build folder> <compiler and linker flags> [CMake options]
configure_sanitized() {
  local dir=$1 flags=$2
  shift 2
  configure "$dir" -DORVANE_BENCHMARKS=OFF -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" "$@"
}

run_asan() {
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: whole suite (build-asan)"
  # No vptr check: Debian's glslang is built without RTTI, so its classes have no type information.
  configure_sanitized build-asan "-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake --build build-asan -j "$jobs"
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:$no_tls_guess"
  export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  # An instrumented package needs the sanitizer runtimes beside the system's libraries, so the check
  # that the package stands alone says nothing here.
  ctest --test-dir build-asan --output-on-failure -j "$jobs" -E '^Package\.LinuxFolderStandsAlone$'
  unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
}

run_tsan() {
  echo "== ThreadSanitizer: threading tests (build-tsan)"
  configure_sanitized build-tsan "-fsanitize=thread -fno-omit-frame-pointer" -DORVANE_TOOLS=OFF
  cmake --build build-tsan -j "$jobs" --target stress_tests addon_tests
  export TSAN_OPTIONS="suppressions=$suppressions/tsan.supp:halt_on_error=1:second_deadlock_stack=1:history_size=4"
  build-tsan/tests/stress_tests --gtest_filter='Concurrency.*'
  build-tsan/tests/addon_tests --gtest_filter='AudioRestart.*'
  unset TSAN_OPTIONS
}

# fuzz <name> <seconds>: runs build-fuzz/<name>_fuzzer on the seeds in fuzz/corpus/<name>, which
# are only read; new inputs go to build-fuzz/corpus/<name>, findings to build-fuzz/findings/.
fuzz() {
  local name=$1 seconds=$2
  local target=${name}_fuzzer work=build-fuzz/corpus/$name
  mkdir -p "$work" build-fuzz/findings
  echo "-- $target for ${seconds}s"
  local status=0
  "build-fuzz/$target" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/findings/$target-" "$work" "fuzz/corpus/$name" >"build-fuzz/$target.log" 2>&1 ||
    status=$?
  grep -E '^(#[0-9]+[[:space:]]+(INITED|DONE)|stat::number_of_executed_units|==[0-9]+==ERROR|SUMMARY)' "build-fuzz/$target.log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 60 "build-fuzz/$target.log"
    return "$status"
  fi
}

# scaled_seconds <seconds>: scaled by ORVANE_FUZZ_SECONDS (a fraction is fine), rounded, at least 1.
scaled_seconds() {
  awk -v base="$1" -v scale="${ORVANE_FUZZ_SECONDS:-1}" 'BEGIN { s = int(base * scale + 0.5); print (s < 1 ? 1 : s) }'
}

run_fuzz() {
  echo "== libFuzzer targets (build-fuzz)"
  cmake -S fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14
  cmake --build build-fuzz -j "$jobs"
  export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:$no_tls_guess"
  export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  fuzz bands "$(scaled_seconds 30)"
  fuzz setting_text "$(scaled_seconds 30)"
  fuzz png_decode "$(scaled_seconds 60)"
  fuzz call_sequence "$(scaled_seconds 120)"
  unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS
}

bash scripts/deps.sh build sanitize
for stage in "${stages[@]}"; do
  case $stage in
  asan) run_asan ;;
  tsan) run_tsan ;;
  fuzz) run_fuzz ;;
  *) echo "unknown stage: $stage (asan, tsan, fuzz)" >&2; exit 2 ;;
  esac
done
echo "sanitize: all clean"
