#!/usr/bin/env bash
# Fetches the pinned @livekit/protocol package into <out dir> (npm, once) and writes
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
  (cd "$out" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi
node "$here/generate_livekit_proto.mjs" "$out" "$out/livekit.proto.tmp"
# Only a changed schema touches the file, so that nothing downstream rebuilds for nothing.
if cmp -s "$out/livekit.proto.tmp" "$out/livekit.proto"; then
  rm "$out/livekit.proto.tmp"
else
  mv "$out/livekit.proto.tmp" "$out/livekit.proto"
fi
