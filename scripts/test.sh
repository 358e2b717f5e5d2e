#!/usr/bin/env bash
# Installs what is missing, checks the layers and the formatting, builds, lints, and runs every
# test: unit, end-to-end (libvterm, tmux, kitty and xterm under Xvfb, Debian's kernel under QEMU,
# valgrind, strace), the same again with AddressSanitizer and UndefinedBehaviorSanitizer, and
# each fuzz target briefly.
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
# A clone is read through git (which files are the project's); a source tarball needs none.
git_if_clone=()
[ ! -e .git ] || git_if_clone=(git)
install_missing "${git_if_clone[@]}" cmake ninja-build g++ clang clang-format clang-tidy libclang-rt-14-dev pkg-config \
  libgtest-dev libgmock-dev libvterm-dev valgrind tmux screen strace locales python3 xvfb xdotool \
  xterm kitty qemu-system-x86 busybox-static
# The kernel the console test boots, fetched once and never installed.
bash tests/qemu/kernel.sh build-kernel >/dev/null ||
  echo "no kernel fetched: the console test under QEMU will say it is skipped"

source "$root/scripts/tree.sh"

# Every build (and clang-tidy) takes as many jobs as the cores this script may use, not ninja's
# cores + 2, so that a shared machine stays usable; CMAKE_BUILD_PARALLEL_LEVEL decides otherwise.
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

echo "== layers and formatting"
scripts/check-layers.sh
mapfile -t formatted < <(project_files --new-too '*.cpp' '*.h')
[ ${#formatted[@]} -gt 0 ] || { echo "formatting: no source file found" >&2; exit 1; }
clang-format --dry-run -Werror "${formatted[@]}"
# The notes name only what the code has.
project_files --new-too | python3 scripts/check-names.py docs/architecture.md

# The tests get a home of their own that must come out as it went in: a test that writes into the
# user's files (a log of link runs, a cache, a terminal's settings) fails the run, and the user's
# own home is never the one it writes into.
home_listing() { (cd "$1" && find . -mindepth 1 -printf '%p %y %s %m %T@\n' | sort); }
ctest_in_own_home() {
  local home before status=0
  home=$(mktemp -d /tmp/korvent-home-XXXXXX)
  printf '# a home for the tests\n' >"$home/.profile"
  before=$(home_listing "$home")
  env -u XDG_STATE_HOME -u XDG_CACHE_HOME -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" \
    ctest "$@" || status=$?
  if ! diff -u <(echo "$before") <(home_listing "$home") >"$home.diff"; then
    echo "FAIL: the tests changed the home they were given:" >&2
    cat "$home.diff" >&2
    status=1
  fi
  rm -rf "$home" "$home.diff"
  return $status
}

# Each configuration has a build folder of its own (CMakePresets.json), so a build/ made by hand
# with any generator or build type is left alone.
echo "== build and test"
cmake --preset dev >/dev/null
cmake --build --preset dev
scripts/check-globals.sh build-dev
# The quick run leaves out what takes seconds of one core (the digest of 2 GiB).
if $quick; then export KORVENT_QUICK=1; fi
ctest_in_own_home --preset dev -j2
if $quick; then
  echo "== quick run passed (no clang-tidy, sanitizers or fuzzing)"
  exit 0
fi

echo "== clang-tidy"
# Only what changed since its last clean lint is linted again (scripts/lint.py says how it knows).
lint() {  # the build folder with the compile database, then the sources
  python3 scripts/lint.py "$@"
}
mapfile -t program_sources < <(project_files --new-too '*.cpp' | grep -v '_fuzz\.cpp$')
[ ${#program_sources[@]} -gt 0 ] || { echo "clang-tidy: no source file found" >&2; exit 1; }
lint build-dev "${program_sources[@]}"

echo "== build and test with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan >/dev/null
cmake --build --preset asan
ctest_in_own_home --preset asan -j2

echo "== fuzz each target briefly"
scripts/fuzz.sh "${KORVENT_FUZZ_SECONDS:-4}"
mapfile -t fuzz_sources < <(project_files --new-too '*_fuzz.cpp')
[ ${#fuzz_sources[@]} -gt 0 ] || { echo "clang-tidy: no fuzz target found" >&2; exit 1; }
lint build-fuzz "${fuzz_sources[@]}"
