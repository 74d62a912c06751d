#!/usr/bin/env bash
# Builds the app's bundle (the app, clipmoor-mcp, the relaunch helper and the built-in music) and the
# developer commands the README names (no tests or benchmarks), and starts the app from the bundle in
# the build tree.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
# The same configuration as CI's build of this tree (warnings as errors), so the objects ccache holds
# from scripts/test.sh serve it: a compiler flag that differs misses every file.
"$root/scripts/build.sh" "$root/build" -DCLIPMOOR_WERROR=ON -- --target ClipmoorBundle \
  clipmoor-media-probe clipmoor-audio clipmoor-analyze clipmoor-plan clipmoor-scan-text clipmoor-sign-bundle \
  clipmoor-doctor-report
# Without a desktop session the app chooses Qt's offscreen platform itself (and says so).
exec "$root/build/Clipmoor.app/Contents/MacOS/Clipmoor" "$@"
