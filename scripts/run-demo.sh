#!/usr/bin/env bash
# Installs what is needed, builds, starts the test server with its demo data on 127.0.0.1:8765
# and starts the client. Sign in with server 127.0.0.1:8765, user alice, password demo123.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${QUENLO_BUILD_DIR:-$root/build}
port=${QUENLO_DEMO_PORT:-8765}

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

"$build/bin/quenlo_test_server" --port "$port" --demo &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
sleep 0.5
echo "Test server on 127.0.0.1:$port — sign in as alice / demo123"
cd "$build" && ./quenlo "$@"
