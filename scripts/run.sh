#!/usr/bin/env bash
# Builds the product and starts the app from its bundle in the build tree.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" "$root/build"
exec "$root/build/Clipmoor.app/Contents/MacOS/Clipmoor" "$@"
