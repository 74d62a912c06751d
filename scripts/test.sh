#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test; then rebuilds the core libraries
# with AddressSanitizer and UndefinedBehaviorSanitizer and runs their tests again.
#   scripts/test.sh            all tests (slow ones included)
#   CLIPMOOR_SKIP_SLOW=1 ...   leave out the tests labelled slow
#   CLIPMOOR_SKIP_SANITIZE=1   leave out the sanitizer pass
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
jobs="$(nproc)"
exclude=()
if [[ "${CLIPMOOR_SKIP_SLOW:-0}" == 1 ]]; then exclude=(-LE slow); fi

"$root/scripts/build.sh" "$root/build" -DCLIPMOOR_WERROR=ON
ctest --test-dir "$root/build" --no-tests=error --output-on-failure --parallel "$jobs" "${exclude[@]}"

if [[ "${CLIPMOOR_SKIP_SANITIZE:-0}" != 1 ]]; then
  "$root/scripts/build.sh" "$root/build-asan" -DCLIPMOOR_WERROR=ON -DCLIPMOOR_SANITIZE=ON \
    -DCLIPMOOR_CORE_ONLY=ON -DCLIPMOOR_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-asan" --no-tests=error --output-on-failure --parallel "$jobs" -L core "${exclude[@]}"
fi
