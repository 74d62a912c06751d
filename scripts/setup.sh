#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt that are not installed yet; with --tests
# also the MCP SDK client of the end-to-end tests (npm, from the registry), which only the tests use.
# A line "package command" is satisfied by that command on the PATH too (a Node.js from another
# source brings its own npm and conflicts with Debian's).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
missing=()
while read -r pkg command; do
  [[ -z "$pkg" || "$pkg" == \#* ]] && continue
  if [[ -n "$command" ]] && command -v "$command" >/dev/null 2>&1; then continue; fi
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done < "$here/packages.txt"
if ((${#missing[@]} > 0)); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if [[ "${1:-}" != "--tests" ]]; then exit 0; fi
# The MCP SDK client of the end-to-end test, pinned by tests/mcp/package-lock.json.
mcp_tests="$here/../tests/mcp"
# Installed again when the lock changed since (npm keeps its copy in node_modules/.package-lock.json).
if [[ ! -d "$mcp_tests/node_modules" || "$mcp_tests/package-lock.json" -nt "$mcp_tests/node_modules/.package-lock.json" ]]; then
  echo "setup: installing the MCP test client (npm ci)"
  (cd "$mcp_tests" && npm ci --no-audit --no-fund)
fi
