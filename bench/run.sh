#!/usr/bin/env bash
# Benchmark, run by hand: korvent beside dialog --checklist with the same fourteen items and C
# floors that do korvent's work at their best, each in a pseudo terminal of 80x25, then korvent's
# bytes per change of the screen beside ncurses drawing the same screens, and korvent at the far
# end of a slow line. Prints two tables.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
need=()
for package in dialog strace time libncurses-dev libvterm-dev pkg-config; do
  dpkg -s "$package" >/dev/null 2>&1 || need+=("$package")
done
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi
cmake -S . -B build-bench -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-bench >/dev/null
# The same with the shared C++ runtime, to see whether linking it in still pays.
cmake -S . -B build-bench/shared -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release \
  -DKORVENT_STATIC_RUNTIME=OFF >/dev/null
cmake --build build-bench/shared >/dev/null

work=$(mktemp -d /tmp/korvent-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cc -O3 -o "$work/sortfloor" bench/sortfloor.c
cc -O3 -DMEMORY_FLOOR -o "$work/namesfloor" bench/sortfloor.c
# shellcheck disable=SC2046 # pkg-config's words are separate flags
cc -O2 -o "$work/screens" bench/screens.c $(pkg-config --cflags --libs vterm ncursesw) -lutil
for count in 512 100000 1000000; do
  mail="$work/mail-$count"
  mkdir -p "$mail"
  # Names in one long run, the one node that a typed z finds last in name order, and the one
  # address a typed 3 finds last; the records shuffled (the same way each time), as no mail
  # processor writes them in name order.
  awk -v n="$count" 'BEGIN { for (i = 1; i < n; i++) printf "2:%d/%d.0 Knoten %06d\n", i % 65536, i / 65536, i;
                             print "3:1/1.0 Zulu" }' | shuf --random-source=<(yes) |
    build-bench/korvent-nodes make "$mail/DAVRO.ND"
  cp data/KORVENT.ANS data/KORVENT.HLP sample/davlnk.exe "$mail/"
done
python3 bench/driver.py build-bench "$work"
echo
echo "| change of the screen (TERM=xterm-256color, 80x25) | korvent | ncurses 6.4 | target |"
echo "|---|---|---|---|"
"$work/screens" bytes build-bench/korvent "$work/mail-512"
"$work/screens" line build-bench/korvent "$work/mail-512"
echo
echo "machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) cores, $(uname -sr)"
