#!/usr/bin/env bash
# Configures and builds one build tree:
#   scripts/build.sh BUILD_DIR [cmake configure arguments...] [-- cmake --build arguments, e.g. --target X]
#   CLIPMOOR_JOBS=N   parallel compile jobs (default: every core)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$1"
shift
configure=()
while (($# > 0)) && [[ "$1" != "--" ]]; do
  configure+=("$1")
  shift
done
if (($# > 0)); then shift; fi
jobs="${CLIPMOOR_JOBS:-$(nproc)}"
# ccache: paths under the checkout are hashed relative to it and the working folder is left out,
# so a clean clone in another folder (CI) hits the entries of the developer's tree.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# Three build trees (plain, ASan, TSan) outgrow ccache's default 5 GB and would evict each other.
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-15G}"
cmake -S "$root" -B "$build_dir" -G Ninja "${configure[@]}" >/dev/null
cmake --build "$build_dir" --parallel "$jobs" "$@"
