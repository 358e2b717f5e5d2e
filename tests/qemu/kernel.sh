#!/usr/bin/env bash
# Fetches Debian's kernel into DIR (once) without installing it, so that the console test can
# boot it: prints the path of its vmlinuz.
# usage: kernel.sh DIR
set -euo pipefail
dir=$1
mkdir -p "$dir"
existing=$(find "$dir" -name 'vmlinuz-*' -print -quit)
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    sed -n 's/.*Depends: \(linux-image-[0-9].*\)/\1/p' | head -1
}
if [ -z "$existing" ]; then
  package=$(kernel_package)
  if [ -z "$package" ] && [ "$(id -u)" -eq 0 ]; then
    apt-get update -qq
    package=$(kernel_package)
  fi
  (cd "$dir" && apt-get download "$package" >/dev/null 2>&1 && dpkg-deb -x ./*.deb . && rm -f ./*.deb)
  existing=$(find "$dir" -name 'vmlinuz-*' -print -quit)
fi
echo "$existing"
