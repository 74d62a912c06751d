#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it (.clang-format), and
# names those files; `clang-format -i FILE` mends one.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
clang_format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$clang_format" >/dev/null; then
  echo "check-format: $clang_format is not installed (scripts/setup.sh installs it)" >&2
  exit 1
fi
report="$(mktemp)"
trap 'rm -f "$report"' EXIT
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc')
((${#files[@]} > 0)) || exit 0
if ! printf '%s\0' "${files[@]}" |
    xargs -0 -P "$(nproc)" -n 16 "$clang_format" --dry-run -Werror 2>"$report"; then
  mapfile -t differ < <(grep -o '^[^: ]*\.\(cpp\|h\|hpp\|cc\):[0-9]*:[0-9]*: error' "$report" | cut -d: -f1 | sort -u)
  printf '  not formatted: %s\n' "${differ[@]}" >&2
  echo "check-format: ${#differ[@]} file(s) differ from clang-format; run clang-format -i on them" >&2
  exit 1
fi
