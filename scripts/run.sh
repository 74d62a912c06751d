#!/usr/bin/env bash
# Builds the app's bundle (the app, clipmoor-mcp, the relaunch helper and the built-in music; no tests
# or benchmarks) and starts the app from it in the build tree.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
# The same configuration as CI's build of this tree (warnings as errors), so the objects ccache holds
# from scripts/test.sh serve it: a compiler flag that differs misses every file.
"$root/scripts/build.sh" "$root/build" -DCLIPMOOR_WERROR=ON -- --target ClipmoorBundle
# Without a desktop session the app runs on Qt's offscreen platform: no windows, but its MCP
# server and every tool work the same.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run: no display found; starting the app without windows (QT_QPA_PLATFORM=offscreen)"
  export QT_QPA_PLATFORM=offscreen
fi
exec "$root/build/Clipmoor.app/Contents/MacOS/Clipmoor" "$@"
