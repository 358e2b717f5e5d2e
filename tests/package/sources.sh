#!/usr/bin/env bash
# The source package is made of what the project tracks, never of what lies around: a clone
# with a stray build folder (a user's own `cmake -S . -B out`) lists none of it.
# usage: sources.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
if ! git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "skipped: $source_dir is no git work tree (a source tarball)"
  exit 77
fi
work=$(mktemp -d /tmp/korvent-sources-XXXXXX)
trap 'rm -rf "$work"' EXIT
git clone --quiet "$source_dir" "$work/tree"
cd "$work/tree"
mkdir -p out/CMakeFiles
echo 'CMAKE_HOME_DIRECTORY:INTERNAL=/somewhere' > out/CMakeCache.txt
printf '\177ELF' > out/korvent
echo 'stray' > notes.txt
files=$(scripts/package.sh --files)
if grep -E '^(out/|notes\.txt$)' <<<"$files"; then
  echo "FAIL: the source package would take the files above" >&2
  exit 1
fi
for tracked in CMakeLists.txt debian/control console/console.cpp; do
  grep -qxF "$tracked" <<<"$files" || { echo "FAIL: $tracked is missing" >&2; exit 1; }
done
echo "source package files: $(wc -l <<<"$files"), none of the stray ones"
