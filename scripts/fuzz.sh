#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60).
# Findings are written to build-fuzz/findings/; each one becomes a unit test case once fixed.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null
mkdir -p build-fuzz/findings
status=0
for target in keydecoder screenmodel nodefile helpindex shs datafiles; do
  corpus="build-fuzz/corpus/$target"
  mkdir -p "$corpus"
  echo "fuzz $target for ${seconds}s"
  if ! "build-fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -artifact_prefix="build-fuzz/findings/$target-" "$corpus" >"build-fuzz/$target.log" 2>&1; then
    echo "fuzz $target: FINDING, see build-fuzz/$target.log" >&2
    tail -n 30 "build-fuzz/$target.log" >&2
    status=1
  else
    grep -E '^Done|#[0-9]+.*DONE' "build-fuzz/$target.log" | tail -n 1 || true
  fi
done
exit $status
