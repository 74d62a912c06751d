#!/usr/bin/env bash
# Builds the app's bundle (the app, clipmoor-mcp, the relaunch helper and the built-in music; no tests
# or benchmarks) and starts the app from it in the build tree.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build" -- --target ClipmoorBundle
# Without a desktop session the app runs on Qt's offscreen platform: no windows, but its MCP
# server and every tool work the same.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  echo "run: no display found; starting the app without windows (QT_QPA_PLATFORM=offscreen)"
  export QT_QPA_PLATFORM=offscreen
fi
exec "$root/build/Clipmoor.app/Contents/MacOS/Clipmoor" "$@"
