#!/usr/bin/env bash
# Builds korvent and starts it on a sample mail directory under build/demo-mail.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake -S . -B build/demo -DBUILD_TESTING=OFF >/dev/null
cmake --build build/demo --target korvent korvent-nodes >/dev/null
mail="$root/build/demo-mail"
mkdir -p "$mail"
build/demo/korvent-nodes make "$mail/DAVRO.ND" < sample/nodes.txt
cp data/KORVENT.ANS data/KORVENT.HLP "$mail/"
cp sample/davlnk.exe "$mail/davlnk.exe"
chmod +x "$mail/davlnk.exe"
DAVRO="$mail" exec build/demo/korvent
