#!/usr/bin/env bash
# CI's test command (.ci/run). Each pass prints how long it took and the CPU time it used.
#   1. checks: include levels against docs/ARCHITECTURE.md, then clang-format (seconds, run first)
#   2. build/       everything with warnings as errors; every test but the exhaustive matrices (label full).
#                   The only pass with the desktop (x11), end-to-end (e2e) and media-judging tests.
#   3. build-asan/  every module without Qt under AddressSanitizer + UndefinedBehaviorSanitizer: reads and
#                   writes out of bounds, use after free, leaks, undefined behaviour, in every module's
#                   unit, slow and fuzz-replay tests
#   4. build-tsan/  ThreadSanitizer: data races and lock-order inversions in the modules that start
#                   threads (label threaded), on the tests that exercise those threads; a test that runs
#                   on its own thread only ran once already, under ASan
# The sanitizer passes run each test program in a few shards, one process each, not one process per test:
# an instrumented process takes about a second to start and to check for leaks, more than most tests.
# They build no benchmarks and leave out what they add nothing to: the end-to-end tests
# (label e2e: the same code as the unit tests, run through node and the app), the desktop tests (Qt is
# not instrumented), and the tests whose time goes to ffmpeg's encoders, ffprobe and Tesseract (each
# module's <Module>_SANITIZER_LEFT_OUT_TESTS, cmake/ClipmoorModule.cmake).
#   scripts/test.sh --full     also run the exhaustive matrices (label full: every export preset, codec
#                              and rate at full length); CI does not
#   CLIPMOOR_SKIP_SLOW=1       leave out the tests labelled slow
#   CLIPMOOR_SKIP_SANITIZE=1   leave out both sanitizer passes
#   CLIPMOOR_SKIP_TSAN=1       leave out the ThreadSanitizer pass
#   CLIPMOOR_JOBS=N            parallel compile and test jobs (default: every core)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
full=0
for argument in "$@"; do
  case "$argument" in
    --full) full=1 ;;
    *) echo "usage: scripts/test.sh [--full]" >&2; exit 2 ;;
  esac
done
export CLIPMOOR_JOBS="${CLIPMOOR_JOBS:-$(nproc)}"
jobs="$CLIPMOOR_JOBS"
# Labels each pass leaves out, as one ctest regular expression.
left_out=()
if [[ "${CLIPMOOR_SKIP_SLOW:-0}" == 1 ]]; then left_out+=(slow); fi
plain_left_out=("${left_out[@]}")
if [[ $full != 1 ]]; then plain_left_out+=(full); fi
sanitizer_left_out=(e2e "${left_out[@]}")
labels() { local IFS='|'; echo "^($*)\$"; }
python=python3
if [[ -x /usr/bin/python3 ]]; then python=/usr/bin/python3; fi

# pass NAME COMMAND...: runs one pass and prints its wall-clock and CPU seconds.
pass() {
  echo "== test.sh: $1"
  local TIMEFORMAT="== test.sh: $1 took %0R s (CPU %0U s user + %0S s system)"
  time "${@:2}"
}

"$root/scripts/setup.sh" --tests

checks() {
  "$python" "$root/scripts/check-includes.py"
  "$root/scripts/check-format.sh"
}
pass "checks" checks

pass "build" "$root/scripts/build.sh" "$root/build" -DCLIPMOOR_WERROR=ON
# Each desktop test has a display, window manager and sound server of its own (tests/x11/x11-session.sh),
# so they run side by side like the rest. Not more tests than cores: on two cores, four at a time took as
# long and some desktop tests that time sound and accessibility answers failed under the load.
plain_tests=(ctest --test-dir "$root/build" --no-tests=error --output-on-failure --parallel "$jobs")
if ((${#plain_left_out[@]} > 0)); then plain_tests+=(-LE "$(labels "${plain_left_out[@]}")"); fi
pass "tests" "${plain_tests[@]}"

if [[ "${CLIPMOOR_SKIP_SANITIZE:-0}" != 1 ]]; then
  # Debug with -O1: the sanitizers' own advice, and the build plus the tests finish sooner than at -O0.
  # Line tables only (-g1): the reports' stacks keep their files and lines.
  # Unity batches as in the plain tree. The built-in music is the plain tree's, copied.
  sanitizer_build=(-DCLIPMOOR_WERROR=ON -DCLIPMOOR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1"
                   "-DCMAKE_C_FLAGS_DEBUG=-g1 -O1" "-DCLIPMOOR_MUSIC_FROM=$root/build")
  # Only the test programs and what they need: the developer tools that no test runs stay unbuilt.
  pass "ASan+UBSan build" "$root/scripts/build.sh" "$root/build-asan" "${sanitizer_build[@]}" -DCLIPMOOR_SANITIZE=ON \
    -DCLIPMOOR_NO_QT=ON -- --target ClipmoorTestPrograms
  pass "ASan+UBSan tests" env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build-asan" --no-tests=error --output-on-failure --parallel "$jobs" \
    -LE "$(labels "${sanitizer_left_out[@]}")"

  if [[ "${CLIPMOOR_SKIP_TSAN:-0}" != 1 ]]; then
    pass "TSan build" "$root/scripts/build.sh" "$root/build-tsan" "${sanitizer_build[@]}" -DCLIPMOOR_TSAN=ON \
      -- --target ClipmoorTestPrograms
    pass "TSan tests" env TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
      ctest --test-dir "$root/build-tsan" --no-tests=error --output-on-failure --parallel "$jobs" -L threaded \
      -LE "$(labels "${sanitizer_left_out[@]}")"
  fi
fi
