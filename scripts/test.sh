#!/usr/bin/env bash
# Installs what is missing, checks the layers and the formatting, builds, lints, and runs every
# test: unit, end-to-end (libvterm, tmux, kitty and xterm under Xvfb, valgrind, strace), the same
# again with AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target briefly.
#
# --quick, while developing: layers, formatting, the build and its tests; no clang-tidy,
# sanitizers or fuzzing. The full run stays the one that decides.
set -euo pipefail
quick=false
case "${1:-}" in
  --quick) quick=true ;;
  "") ;;
  *)
    echo "usage: scripts/test.sh [--quick]" >&2
    exit 2
    ;;
esac
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source "$root/scripts/packages.sh"
install_missing cmake ninja-build g++ clang clang-format clang-tidy libclang-rt-14-dev pkg-config \
  libgtest-dev libgmock-dev libvterm-dev valgrind tmux screen strace locales python3 xvfb xdotool \
  xterm kitty

source "$root/scripts/tree.sh"

echo "== layers and formatting"
scripts/check-layers.sh
mapfile -t formatted < <(project_files --new-too '*.cpp' '*.h')
[ ${#formatted[@]} -gt 0 ] || { echo "formatting: no source file found" >&2; exit 1; }
clang-format --dry-run -Werror "${formatted[@]}"

# Each configuration has a build folder of its own (CMakePresets.json), so a build/ made by hand
# with any generator or build type is left alone.
echo "== build and test"
cmake --preset dev >/dev/null
cmake --build --preset dev
scripts/check-globals.sh build-dev
ctest --preset dev -j2
if $quick; then
  echo "== quick run passed (no clang-tidy, sanitizers or fuzzing)"
  exit 0
fi

echo "== clang-tidy"
lint() {  # the compile database, then the sources
  local db=$1
  shift
  printf '%s\n' "$@" | xargs -P2 -n4 clang-tidy -p "$db" --quiet 2> >(grep -v 'warnings generated' >&2)
}
mapfile -t program_sources < <(project_files --new-too '*.cpp' | grep -v '_fuzz\.cpp$')
[ ${#program_sources[@]} -gt 0 ] || { echo "clang-tidy: no source file found" >&2; exit 1; }
lint build-dev "${program_sources[@]}"

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest --preset asan -j2

echo "== fuzz each target briefly"
scripts/fuzz.sh "${KORVENT_FUZZ_SECONDS:-4}"
mapfile -t fuzz_sources < <(project_files --new-too '*_fuzz.cpp')
[ ${#fuzz_sources[@]} -gt 0 ] || { echo "clang-tidy: no fuzz target found" >&2; exit 1; }
lint build-fuzz "${fuzz_sources[@]}"
