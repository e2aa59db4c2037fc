#!/usr/bin/env bash
# Builds the test server (scripts/media/build_sfu.sh) and runs its Go tests, offline on Debian's
# Go sources like the build itself, under the race detector in CI (CI=true) or with
# QUENLO_GO_RACE=1 (it needs cgo, and slows the tests several times over):
#   run_go_tests.sh <livekit.proto> <work dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
proto=${1:?usage: run_go_tests.sh <livekit.proto> <work dir>}
work=${2:?}
bash "$here/../../scripts/media/build_sfu.sh" "$proto" "$work" "$work/bin/sfu"
work=$(cd "$work" && pwd)
export GOPATH="$work/gopath:/usr/share/gocode" GO111MODULE=off GOPROXY=off GOFLAGS= GOCACHE="$work/gocache"
export GOTOOLCHAIN=local CGO_ENABLED=0
cd "$work/gopath/src/quenlo/sfu"
go vet .
if [ "${CI:-}" = true ] || [ "${QUENLO_GO_RACE:-0}" = 1 ]; then
  CGO_ENABLED=1 exec go test -race -count=1 -timeout 240s .
fi
exec go test -count=1 -timeout 120s .
