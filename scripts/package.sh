#!/usr/bin/env bash
# Builds the Debian package the Debian way (dpkg-buildpackage, debhelper, debian/) from a copy of
# the source in build-package/, checks it with lintian, and leaves korvent_<version>_<arch>.deb
# there. With --check it also installs the package into a fresh Debian system made with
# debootstrap and starts korvent there on the sample directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

need=()
for package in dpkg-dev debhelper fakeroot lintian cmake g++; do
  dpkg -s "$package" >/dev/null 2>&1 || need+=("$package")
done
if [ "${1:-}" = "--check" ]; then
  dpkg -s debootstrap >/dev/null 2>&1 || need+=(debootstrap)
fi
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

version=$(dpkg-parsechangelog -S Version)
out="$root/build-package"
rm -rf "$out"
mkdir -p "$out/korvent-$version"
# The tree as git knows it (tracked files and new ones not ignored), without any build folder.
git ls-files -z --cached --others --exclude-standard |
  tar --null -T - -cf - | tar -xf - -C "$out/korvent-$version"
(cd "$out/korvent-$version" && dpkg-buildpackage -b -us -uc >"$out/build.log" 2>&1) || {
  tail -n 40 "$out/build.log" >&2
  exit 1
}
deb=$(ls "$out"/korvent_"$version"_*.deb)
echo "$deb"
dpkg-deb --field "$deb" Depends
lintian --fail-on error,warning "$deb"
echo "lintian: no error and no warning"

[ "${1:-}" = "--check" ] || exit 0
system=${KORVENT_CHROOT:-/tmp/korvent-clean-system}
if [ ! -x "$system/bin/sh" ]; then
  debootstrap --variant=minbase "$(. /etc/os-release && echo "$VERSION_CODENAME")" "$system" \
    http://deb.debian.org/debian >/dev/null
fi
for fs in proc dev dev/pts; do
  mountpoint -q "$system/$fs" || mount --bind "/$fs" "$system/$fs"
done
trap 'for fs in dev/pts dev proc; do umount "$system/$fs" 2>/dev/null || true; done' EXIT
cp "$deb" "$system/tmp/"
chroot "$system" apt-get install -y -qq "/tmp/$(basename "$deb")" >/dev/null
# The sample mail directory, made with the installed tool, and korvent started in a terminal.
chroot "$system" sh -c '
  set -e
  mkdir -p /tmp/mail
  korvent-nodes make /tmp/mail/DAVRO.ND < /usr/share/korvent/sample/nodes.txt
  cp /usr/share/korvent/KORVENT.ANS /usr/share/korvent/KORVENT.HLP /tmp/mail/
  cp /usr/share/korvent/sample/davlnk.exe /tmp/mail/
  korvent --version'
screen=$(mktemp)
(sleep 1; printf '\033'; sleep 1) | chroot "$system" env DAVRO=/tmp/mail LC_ALL=C.UTF-8 TERM=xterm \
  script -qfec korvent /dev/null > "$screen"
grep -q "KORVENT 1.0" "$screen" && grep -q "Auf Wiedersehen" "$screen"
echo "korvent started from the package in a clean system and ended on Esc"
rm -f "$screen"
