#!/usr/bin/env bash
# Builds the Debian source and binary packages the Debian way (dpkg-buildpackage, debhelper,
# debian/; the tests run in the build) from a copy of the source in build-package/, and lints
# both. With --check it also makes a fresh Debian system with debootstrap and runs the package's
# own test there (debian/tests, with autopkgtest) on the installed package.
#
# --files prints the files the source package is made of, one a line, and does nothing else.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# The source package's files: what git tracks, as the work tree has it, or a tarball's files.
# Nothing that merely lies around in a clone gets in: a build folder of any name, a
# CMakeCache.txt, an editor's file.
source "$root/scripts/tree.sh"
if [ "${1:-}" = "--files" ]; then
  project_files
  exit 0
fi

source "$root/scripts/packages.sh"
git_if_clone=()
[ ! -e .git ] || git_if_clone=(git)
install_missing "${git_if_clone[@]}" dpkg-dev debhelper lintian
if [ "${1:-}" = "--check" ]; then
  install_missing debootstrap autopkgtest
fi

version=$(dpkg-parsechangelog -S Version)
out="$root/build-package"
tree="$out/korvent-$version"
rm -rf "$out"
mkdir -p "$tree"
project_files | tar -T - -cf - | tar -xf - -C "$tree"
if ! (cd "$tree" && dpkg-checkbuilddeps 2>/dev/null); then
  [ "$(id -u)" -eq 0 ] || { (cd "$tree" && dpkg-checkbuilddeps); exit 1; }
  echo "installing the build-dependencies"
  (cd "$tree" && apt_get build-dep -y -qq ./ >/dev/null)
fi
echo "building the packages (the tests run in the build; log: build-package/build.log) ..."
(cd "$tree" && dpkg-buildpackage -us -uc -Jauto >"$out/build.log" 2>&1) || {
  tail -n 40 "$out/build.log" >&2
  exit 1
}
grep -E '^[0-9]+% tests passed|tests failed out of' "$out/build.log" || true
dsc="$out/korvent_$version.dsc"
deb=$(ls "$out"/korvent_"$version"_*.deb)
printf '%s\n%s\n' "$dsc" "$deb"
dpkg-deb --field "$deb" Depends
# The pedantic and informational tags are shown; errors and warnings fail.
lintian --pedantic --display-info --fail-on error,warning "$dsc" "$deb"
echo "lintian: no error and no warning"

[ "${1:-}" = "--check" ] || exit 0
system=${KORVENT_CHROOT:-/tmp/korvent-clean-system}
if [ ! -x "$system/bin/sh" ]; then
  echo "making a fresh Debian system in $system ..."
  debootstrap --variant=minbase "$(. /etc/os-release && echo "$VERSION_CODENAME")" "$system" \
    http://deb.debian.org/debian >/dev/null
fi
for fs in proc dev dev/pts; do
  mountpoint -q "$system/$fs" || mount --bind "/$fs" "$system/$fs"
done
trap 'for fs in dev/pts dev proc; do umount "$system/$fs" 2>/dev/null || true; done' EXIT
# The package installed there from the .deb just built, then its test on the installed programs.
autopkgtest --no-built-binaries "$deb" "$dsc" -- chroot "$system"
