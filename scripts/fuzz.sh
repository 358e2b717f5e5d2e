#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default 60).
# Findings are written to fuzz-build/findings/; each one becomes a unit test case once fixed.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
CC=clang CXX=clang++ cmake -S . -B fuzz-build -G Ninja -DKORVENT_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build fuzz-build >/dev/null
mkdir -p fuzz-build/findings
status=0
for target in keydecoder screenmodel nodefile helpindex shs datafiles; do
  corpus="fuzz-build/corpus/$target"
  mkdir -p "$corpus"
  echo "fuzz $target for ${seconds}s"
  if ! "fuzz-build/fuzz_$target" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -artifact_prefix="fuzz-build/findings/$target-" "$corpus" >"fuzz-build/$target.log" 2>&1; then
    echo "fuzz $target: FINDING, see fuzz-build/$target.log" >&2
    tail -n 30 "fuzz-build/$target.log" >&2
    status=1
  else
    grep -E '^Done|#[0-9]+.*DONE' "fuzz-build/$target.log" | tail -n 1 || true
  fi
done
exit $status
