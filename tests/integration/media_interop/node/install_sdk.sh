#!/usr/bin/env bash
# Installs the pinned LiveKit Node SDK and JavaScript client (package-lock.json) and the peer
# scripts into <out dir>, from
# the npm cache when it can. Where the npm registry cannot be reached, it writes the reason to
# <out dir>/sdk-unavailable and succeeds, so that the build goes on and the interop test is skipped;
# any other failure fails.
#   install_sdk.sh <out dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: install_sdk.sh <out dir>}
mkdir -p "$out"
out=$(cd "$out" && pwd)

cp "$here/peer.mjs" "$here/browser_peer.mjs" "$out/"
if cmp -s "$here/package-lock.json" "$out/package-lock.json" && [ -d "$out/node_modules/@livekit/rtc-node" ] \
   && [ ! -e "$out/sdk-unavailable" ]; then
  exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$out/"
rm -f "$out/sdk-unavailable"
# The lock file's hashes check whatever comes from the cache or the registry; none of the
# packages needs an install script.
if (cd "$out" && npm ci --prefer-offline --no-audit --no-fund --ignore-scripts --loglevel=error); then
  exit 0
fi
registry=$(npm config get registry 2>/dev/null || echo "the npm registry")
if ! (cd "$out" && timeout 30 npm ping --loglevel=silent >/dev/null 2>&1); then
  rm -f "$out/package-lock.json"
  echo "the npm registry ($registry) cannot be reached and the pinned LiveKit Node SDK is not in the npm cache" \
    > "$out/sdk-unavailable"
  echo "warning: $(cat "$out/sdk-unavailable"); the interop test will be skipped" >&2
  exit 0
fi
rm -f "$out/package-lock.json"
echo "error: npm ci failed for the LiveKit Node SDK (see $here/package-lock.json) although $registry answers" >&2
exit 1
