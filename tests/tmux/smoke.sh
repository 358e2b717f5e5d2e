#!/usr/bin/env bash
# Smoke test in a second real terminal, tmux, in a UTF-8 and in a C locale: pick a node, tick two
# commands, open and scroll the help, run the stand-in link program, leave.
# usage: smoke.sh KORVENT KORVENT_NODES DATA_DIR SAMPLE_LIST
set -euo pipefail
korvent=$1 nodes_tool=$2 data=$3 sample=$4

# shellcheck source-path=SCRIPTDIR source=pane.sh
. "$(dirname "$0")/pane.sh"
own_work tmux

run_in() {
  locale=$1 name_keys=$2 name=$3 address=$4
  # shellcheck disable=SC2034  # read by fail
  context=$locale
  mail="$work/$locale"
  make_mail "$mail"
  printf '#!/bin/sh\necho "$*" >> "%s/calls.txt"\n' "$mail" > "$mail/davlnk.exe"
  chmod +x "$mail/davlnk.exe"

  tmux -L "$socket" kill-server 2>/dev/null || true
  sleep 0.2
  LC_ALL=$locale tmux -L "$socket" -f /dev/null new-session -d -s smoke -x 80 -y 25 \
    "env LC_ALL=$locale DAVRO='$mail' '$korvent'; echo \"EXIT=\$?\"; sleep 30"
  expect "KORVENT 1.0"
  keys "$name_keys"
  expect "$name"
  expect "$address"
  keys Enter l p
  expect_ticks 2
  keys F1
  expect "%PAUSE  (Taste P"
  keys PageDown
  expect "%UNPAUSE  (Taste R"
  keys Home
  expect "Allgemeine Hilfe zu KORVENT"
  if [ "$locale" = C.UTF-8 ]; then
    pane | grep -qF "╔═════" || fail "the help frame is not drawn as box characters"
    pane | grep -qF "║KORVENT schickt" || fail "the frame's side is missing"
  else
    # ASCII only: lines from the DEC set (which tmux captures as their letters here), umlauts
    # as plain letters.
    pane | grep -qE "lqqqqq|┌─────" || fail "the help frame is not drawn with DEC lines"
    pane | grep -qF "Rucktaste Zeichen zuruck" || fail "the umlaut has no ASCII stand-in"
  fi
  keys Escape
  expect -n "Allgemeine Hilfe zu KORVENT"
  keys F10
  expect_call "/n$address /l /p"
  leave_by_esc
  expect_logged "/n$address /l /p"
  echo "tmux smoke test passed in $locale"
}

run_in C.UTF-8 "möbius s" "Möbius Schleife" "2:2402/11.0"
# The C locale of a login without LANG: ASCII and the DEC line set, read by tmux in UTF-8.
run_in C "me" "MEIER Point-Net Altona" "2:24/10.0"
