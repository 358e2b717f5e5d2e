#!/usr/bin/env bash
# The guest's initial RAM disk: the static busybox, korvent with the libraries it loads, the init
# script and a mail directory.
# usage: initramfs.sh OUT.cpio.gz KORVENT MAIL_DIR
set -euo pipefail
out=$1 korvent=$2 mail=$3
root=$(mktemp -d /tmp/korvent-initramfs-XXXXXX)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root"/{bin,dev,proc,sys,tmp,mail}
cp /bin/busybox "$root/bin/busybox"
for applet in sh env setsid stty od cat kill mount; do
  ln -s busybox "$root/bin/$applet"
done
cp "$korvent" "$root/bin/korvent"
# Every library the dynamic loader maps, at the path it maps it from.
ldd "$korvent" | grep -o '/[^ ]*' | while read -r library; do
  mkdir -p "$root$(dirname "$library")"
  cp -L "$library" "$root$library"
done
cp -r "$mail"/. "$root/mail/"
cp "$(dirname "$0")/init" "$root/init"
chmod 755 "$root/init"
(cd "$root" && find . | busybox cpio -o -H newc 2>/dev/null) | gzip -1 >"$out"
