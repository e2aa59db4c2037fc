#!/usr/bin/env bash
# Builds the test server (scripts/media/build_sfu.sh) and runs its Go tests, offline on Debian's
# Go sources like the build itself:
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
exec go test -count=1 -timeout 120s .
