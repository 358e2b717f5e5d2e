#!/usr/bin/env bash
# Smoke test in GNU screen, which answers the start-up query as itself (secondary attributes 83)
# and holds a lone ESC typed at its terminal while an application has the mouse reported, and in
# tmux inside screen, which answers as tmux but passes the mouse mode on to screen. Screen
# runs in a terminal of its own (a tmux pane) so that keys reach it as typed: pick a node, tick
# two commands, open the help and close it with Esc alone, run the stand-in link program, leave
# with Esc alone.
# usage: smoke.sh KORVENT KORVENT_NODES DATA_DIR SAMPLE_LIST
set -euo pipefail
korvent=$1 nodes_tool=$2 data=$3 sample=$4

# shellcheck source-path=SCRIPTDIR source=../tmux/pane.sh
. "$(dirname "$0")/../tmux/pane.sh"
own_work screen
export SCREENDIR="$work/sockets"
mkdir -m 700 "$SCREENDIR"
wipe_screen() {
  tmux -L "inner-$$" kill-server 2>/dev/null || true
  screen -wipe >/dev/null 2>&1 || true
}
also_clean_up=wipe_screen

mail="$work/mail"
make_mail "$mail"
printf '#!/bin/sh\necho "$*" >> "%s/calls.txt"\n' "$mail" > "$mail/davlnk.exe"
chmod +x "$mail/davlnk.exe"

printf 'escape ^Tt\nstartup_message off\n' > "$work/screenrc"
printf 'set -s escape-time 0\nset -g status off\n' > "$work/inner.conf"
cat > "$work/korvent.sh" <<SCRIPT
#!/bin/sh
LC_ALL=C.UTF-8 DAVRO='$mail' '$korvent'; echo EXIT=\$?; sleep 30
SCRIPT
chmod +x "$work/korvent.sh"

# korvent in screen, or in tmux inside screen (which answers as tmux but passes the mouse mode on
# to screen, so that a lone Esc would be held there).
session() {
  rm -f "$mail/calls.txt"
  if tmux -L "$socket" kill-server 2>/dev/null; then
    sleep 0.2  # the old server gone before the next starts
  fi
  local inside="$work/korvent.sh"
  if [ "$1" = tmux ]; then
    inside="tmux -L inner-$$ -f $work/inner.conf new-session $work/korvent.sh"
  fi
  LC_ALL=C.UTF-8 tmux -L "$socket" -f /dev/null new-session -d -s smoke -x 80 -y 26 \
    "env SCREENDIR='$SCREENDIR' LC_ALL=C.UTF-8 screen -c '$work/screenrc' -U $inside"
  tmux -L "$socket" set -s escape-time 0 >/dev/null
  expect "KORVENT 1.0"
  keys m e
  expect "MEIER Point-Net Altona"
  keys Enter l p
  expect_ticks 2
  keys F1
  expect "%PAUSE  (Taste P"
  keys Escape
  expect -n "%PAUSE  (Taste P"
  keys F10
  expect_call "/n2:24/10.0 /l /p"
  leave_by_esc
  expect_logged "/n2:24/10.0 /l /p"
}
session screen
# shellcheck disable=SC2034  # read by fail
context="tmux inside GNU screen"
session tmux
echo "GNU screen smoke test passed, with tmux inside it too"
