#!/usr/bin/env bash
# The source package is made of what the project holds, never of what lies around: a clone with a
# stray build folder (a user's own `cmake -S . -B out`) lists none of it, and a source tarball
# unpacked inside a clone (as the package build does) lists its own files, not the clone's.
# usage: sources.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
# shellcheck source=../../scripts/tree.sh
. "$source_dir/scripts/tree.sh"
if ! own_work_tree "$source_dir"; then
  echo "skipped: $source_dir is no git work tree's top (a source tarball)"
  exit 77
fi
work=$(mktemp -d /tmp/korvent-sources-XXXXXX)
trap 'rm -rf "$work"' EXIT
git clone --quiet "$source_dir" "$work/tree"

# expect_files TREE STRAY_PATTERN: the tree's package files hold the tracked ones, not the strays.
expect_files() {
  local files
  files=$(cd "$1" && scripts/package.sh --files)
  if grep -E "$2" <<<"$files"; then
    echo "FAIL ($1): the source package would take the files above" >&2
    exit 1
  fi
  for tracked in CMakeLists.txt debian/control console/console.cpp; do
    grep -qxF "$tracked" <<<"$files" || { echo "FAIL ($1): $tracked is missing" >&2; exit 1; }
  done
  echo "$1: $(wc -l <<<"$files") source package files, none of the stray ones"
}

cd "$work/tree"
mkdir -p out/CMakeFiles
echo 'CMAKE_HOME_DIRECTORY:INTERNAL=/somewhere' > out/CMakeCache.txt
printf '\177ELF' > out/korvent
echo 'stray' > notes.txt
expect_files "$work/tree" '^(out/|notes\.txt$)'

# On a machine without git a clone is still a clone: the list is refused, never taken from
# every file lying around.
no_git="$work/no-git"
mkdir -p "$no_git"
for program in /usr/bin/* /bin/*; do
  name=${program##*/}
  [ "$name" = git ] || [ -e "$no_git/$name" ] || ln -s "$program" "$no_git/$name"
done
if said=$(cd "$work/tree" && PATH=$no_git scripts/package.sh --files 2>&1); then
  echo "FAIL: without git, a clone's files were listed as a tarball's" >&2
  exit 1
fi
grep -q "git is not installed" <<<"$said" || { echo "FAIL: without git: $said" >&2; exit 1; }
echo "without git: $said"

nested="$work/tree/build-package/korvent"
mkdir -p "$nested/build/CMakeFiles"
git archive HEAD | tar -xf - -C "$nested"
echo 'CMAKE_HOME_DIRECTORY:INTERNAL=/somewhere' > "$nested/build/CMakeCache.txt"
expect_files "$nested" '^build/'

# dpkg-buildpackage -S run in a used clone packs the folder as it is: its build folders must stay
# out by the Debian source's own rules, its sources in.
if command -v dpkg-source >/dev/null; then
  version=$(cd "$work/tree" && dpkg-parsechangelog -S Version)
  used="$work/debian/korvent-$version"
  mkdir -p "$work/debian"
  git clone --quiet "$source_dir" "$used"
  mkdir -p "$used/build/demo" "$used/build-dev" "$used/build-package" "$used/obj-x86_64-linux-gnu"
  for built in build/demo/korvent build-dev/korvent build-package/korvent.deb obj-x86_64-linux-gnu/x; do
    printf '\177ELF' > "$used/$built"
  done
  (cd "$work/debian" && dpkg-source --build "korvent-$version" >/dev/null 2>&1)
  packed=$(tar -tf "$work/debian/korvent_$version.tar."*)
  if grep -E "^korvent-$version/(build|obj-|\.git/)" <<<"$packed" | head -n 5; then
    echo "FAIL: the Debian source package takes the files above" >&2
    exit 1
  fi
  grep -qxF "korvent-$version/console/console.cpp" <<<"$packed" ||
    { echo "FAIL: the Debian source package lacks the sources" >&2; exit 1; }
  echo "Debian source package: $(wc -l <<<"$packed") entries, no build folder"
fi
