#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: unit, end-to-end (libvterm, tmux,
# valgrind, strace), the same again with AddressSanitizer and UndefinedBehaviorSanitizer, and
# each fuzz target briefly.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config libgtest-dev libgmock-dev
          libvterm-dev valgrind tmux strace locales)
missing=()
for package in "${packages[@]}"; do
  dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

echo "== layers"
scripts/check-layers.sh

echo "== build and test"
cmake -S . -B build -G Ninja -DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DKORVENT_SANITIZE=OFF >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j2

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -G Ninja -DBUILD_TESTING=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DKORVENT_SANITIZE=ON >/dev/null
cmake --build build-sanitize
ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j2

echo "== fuzz each target briefly"
scripts/fuzz.sh "${KORVENT_FUZZ_SECONDS:-4}"
