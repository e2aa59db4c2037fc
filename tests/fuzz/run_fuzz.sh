#!/usr/bin/env bash
# Builds the standard codec fuzz target with clang and runs it for a bounded time.
#   tests/fuzz/run_fuzz.sh [seconds=60] [build-dir=<repo>/build-fuzz]
# Exits non-zero when the build fails or the fuzzer finds a crash, leak, timeout or
# out-of-memory; the failing input is left in <build-dir>/artifacts/.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
seconds="${1:-60}"
build="${2:-$repo/build-fuzz}"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER="${CXX_FUZZ:-clang++}" >/dev/null
cmake --build "$build" --target fuzz_standard_codec

# New inputs go to a working corpus in the build folder; the committed seeds stay as they are.
work="$build/corpus/standard_codec"
mkdir -p "$work" "$build/artifacts"
"$build/fuzz_standard_codec" \
    -max_total_time="$seconds" \
    -rss_limit_mb=2048 \
    -max_len=4096 \
    -timeout=10 \
    -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/" \
    "$work" "$here/corpus/standard_codec"
