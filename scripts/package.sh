#!/usr/bin/env bash
# Builds korvent_<version>_<arch>.deb in build-package/. With --check it also installs the
# package into a fresh Debian system made with debootstrap and starts korvent there on the
# sample directory.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake -S . -B build-package -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-package >/dev/null
(cd build-package && cpack >/dev/null)
deb=$(ls build-package/korvent_*.deb)
echo "$deb"
dpkg-deb --field "$deb" Depends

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
  cp /usr/share/korvent/sample/davlnk.exe /tmp/mail/'
screen=$(mktemp)
(sleep 1; printf '\033'; sleep 1) | chroot "$system" env DAVRO=/tmp/mail LC_ALL=C.UTF-8 TERM=xterm \
  script -qfec korvent /dev/null > "$screen"
grep -q "KORVENT 1.0" "$screen" && grep -q "Auf Wiedersehen" "$screen"
echo "korvent started from the package in a clean system and ended on Esc"
rm -f "$screen"
