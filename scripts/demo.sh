#!/usr/bin/env bash
# Builds korvent and starts it on a sample mail directory under build/demo-mail, its log of link
# runs under build/demo-state. Installs what the build needs where it is missing (as root, with
# apt-get; otherwise it names the packages).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

source "$root/scripts/packages.sh"
install_missing cmake g++ make

echo "building korvent in build/demo (the first time takes about 20 seconds on two cores) ..."
cmake -S . -B build/demo -DBUILD_TESTING=OFF >/dev/null
cmake --build build/demo --target korvent korvent-nodes --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
mail="$root/build/demo-mail"
mkdir -p "$mail"
build/demo/korvent-nodes make "$mail/DAVRO.ND" < sample/nodes.txt
cp data/KORVENT.ANS data/KORVENT.HLP "$mail/"
cp sample/davlnk.exe "$mail/davlnk.exe"
chmod +x "$mail/davlnk.exe"
# Its link program is a stand-in: its runs are logged beside the demo, not in the user's state.
XDG_STATE_HOME="$root/build/demo-state" DAVRO="$mail" exec build/demo/korvent
