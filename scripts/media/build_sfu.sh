#!/usr/bin/env bash
# Builds the LiveKit-protocol test server from tests/sfu offline, on Debian's Go sources only:
#   build_sfu.sh <livekit.proto> <work dir> <output binary>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../../tests/sfu" && pwd)
proto=${1:?usage: build_sfu.sh <livekit.proto> <work dir> <output binary>}
work=${2:?}
binary=${3:?}
mkdir -p "$work"
work=$(cd "$work" && pwd)

export GOPATH="$work/gopath:/usr/share/gocode" GO111MODULE=off GOPROXY=off GOFLAGS= GOCACHE="$work/gocache"
export GOTOOLCHAIN=local CGO_ENABLED=0

pkg="$work/gopath/src/quenlo/sfu"
mkdir -p "$pkg/livekitpb" "$work/bin"
# The server's own sources are copied so that the generated package can sit beside them.
rsync -a --delete --exclude livekitpb "$src/" "$pkg/" 2>/dev/null || { rm -rf "${pkg:?}"/*.go; cp "$src"/*.go "$src/go.mod" "$pkg/"; }
if [ ! -x "$work/bin/protoc-gen-go" ]; then
  go build -o "$work/bin/protoc-gen-go" google.golang.org/protobuf/cmd/protoc-gen-go
fi
protoc -I"$(dirname "$proto")" -I/usr/include --plugin=protoc-gen-go="$work/bin/protoc-gen-go" \
  --go_out="$pkg/livekitpb" --go_opt=paths=source_relative "$proto"
(cd "$pkg" && go build -o "$binary" .)
