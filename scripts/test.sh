#!/usr/bin/env bash
# CI's test command (.ci/run). Each pass prints how long it took.
#   1. checks: include levels against docs/ARCHITECTURE.md, then clang-format (seconds, run first)
#   2. build/       everything with warnings as errors; every test
#   3. build-asan/  every module without Qt under AddressSanitizer + UndefinedBehaviorSanitizer
#   4. build-tsan/  the threaded modules (CLIPMOOR_THREADED_MODULES) under ThreadSanitizer
# The sanitizer passes leave out the end-to-end tests (label e2e) and build no benchmarks.
#   CLIPMOOR_SKIP_SLOW=1       leave out the tests labelled slow
#   CLIPMOOR_SKIP_SANITIZE=1   leave out both sanitizer passes
#   CLIPMOOR_SKIP_TSAN=1       leave out the ThreadSanitizer pass
#   CLIPMOOR_JOBS=N            parallel compile and test jobs (default: every core)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export CLIPMOOR_JOBS="${CLIPMOOR_JOBS:-$(nproc)}"
jobs="$CLIPMOOR_JOBS"
skip_slow=""
if [[ "${CLIPMOOR_SKIP_SLOW:-0}" == 1 ]]; then skip_slow="|slow"; fi
python=python3
if [[ -x /usr/bin/python3 ]]; then python=/usr/bin/python3; fi

pass_started=0
begin() {
  pass_started=$SECONDS
  echo "== test.sh: $1"
}
end() { echo "== test.sh: $1 took $((SECONDS - pass_started)) s"; }

"$root/scripts/setup.sh"

begin "checks"
"$python" "$root/scripts/check-includes.py"
"$root/scripts/check-format.sh"
end "checks"

begin "build"
"$root/scripts/build.sh" "$root/build" -DCLIPMOOR_WERROR=ON
end "build"
begin "tests"
ctest --test-dir "$root/build" --no-tests=error --output-on-failure --parallel "$jobs" ${skip_slow:+-LE slow}
end "tests"

if [[ "${CLIPMOOR_SKIP_SANITIZE:-0}" != 1 ]]; then
  # Debug with -O1: the sanitizers' own advice, and the build plus the tests finish sooner than at -O0.
  sanitizer_build=(-DCLIPMOOR_WERROR=ON -DCLIPMOOR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O1"
                   "-DCMAKE_C_FLAGS_DEBUG=-g -O1")
  begin "ASan+UBSan build"
  "$root/scripts/build.sh" "$root/build-asan" "${sanitizer_build[@]}" -DCLIPMOOR_SANITIZE=ON -DCLIPMOOR_NO_QT=ON
  end "ASan+UBSan build"
  begin "ASan+UBSan tests"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir "$root/build-asan" --no-tests=error --output-on-failure --parallel "$jobs" -LE "e2e$skip_slow"
  end "ASan+UBSan tests"

  if [[ "${CLIPMOOR_SKIP_TSAN:-0}" != 1 ]]; then
    begin "TSan build"
    "$root/scripts/build.sh" "$root/build-tsan" "${sanitizer_build[@]}" -DCLIPMOOR_TSAN=ON
    end "TSan build"
    begin "TSan tests"
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp" \
      ctest --test-dir "$root/build-tsan" --no-tests=error --output-on-failure --parallel "$jobs" -L threaded \
      -LE "e2e$skip_slow"
    end "TSan tests"
  fi
fi
