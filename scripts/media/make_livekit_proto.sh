#!/usr/bin/env bash
# Installs the pinned @livekit/protocol package into <out dir> (npm, from its cache when it can) and writes
# <out dir>/livekit.proto from its message definitions.
#   make_livekit_proto.sh <out dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=${1:?usage: make_livekit_proto.sh <out dir>}
mkdir -p "$out"
out=$(cd "$out" && pwd)

if ! cmp -s "$here/livekit-protocol/package-lock.json" "$out/package-lock.json" \
   || [ ! -d "$out/node_modules/@livekit/protocol" ]; then
  cp "$here/livekit-protocol/package.json" "$here/livekit-protocol/package-lock.json" "$out/"
  # The npm cache answers first, so that a machine that fetched the package once builds offline;
  # the lock file's hashes check whatever comes from the cache or the registry.
  if ! (cd "$out" && npm ci --prefer-offline --no-audit --no-fund --ignore-scripts --loglevel=error); then
    rm -f "$out/package-lock.json"
    echo "error: could not install the pinned @livekit/protocol (see package-lock.json in $here/livekit-protocol):" >&2
    echo "  it is neither in the npm cache ($(npm config get cache 2>/dev/null || echo '~/.npm')) nor reachable on" >&2
    echo "  the npm registry. Connect once to fill the cache, or configure with -DQUENLO_BUILD_LIVEKIT=OFF." >&2
    exit 1
  fi
fi
node "$here/generate_livekit_proto.mjs" "$out" "$out/livekit.proto.tmp"
# Only a changed schema touches the file, so that nothing downstream rebuilds for nothing.
if cmp -s "$out/livekit.proto.tmp" "$out/livekit.proto"; then
  rm "$out/livekit.proto.tmp"
else
  mv "$out/livekit.proto.tmp" "$out/livekit.proto"
fi
