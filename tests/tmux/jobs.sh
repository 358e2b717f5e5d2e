#!/usr/bin/env bash
# korvent as a job of an interactive bash in a tmux pane: Ctrl-Z then `kill %1` ends it with the
# terminal the shell's; Ctrl-Z during a link run that started a child, then `kill -CONT` to
# korvent alone, continues the whole job, and `fg` brings the screen back.
# usage: jobs.sh KORVENT KORVENT_NODES DATA_DIR SAMPLE_LIST
set -euo pipefail
korvent=$1 nodes_tool=$2 data=$3 sample=$4

# shellcheck source-path=SCRIPTDIR source=pane.sh
. "$(dirname "$0")/pane.sh"
own_work jobs

mail="$work/mail"
make_mail "$mail"
# The link program's child waits for a word through a FIFO, so that it is still there, stopped
# or not, when the test looks.
mkfifo "$mail/go"
cat > "$mail/davlnk.exe" <<SCRIPT
#!/bin/sh
sh -c 'echo \$\$ > "$mail/child"; read word < "$mail/go"; echo child >> "$mail/calls.txt"'
echo done >> "$mail/calls.txt"
SCRIPT
chmod +x "$mail/davlnk.exe"

printf 'PS1="jobs$ "\n' > "$HOME/.bashrc"
LC_ALL=C.UTF-8 tmux -L "$socket" -f /dev/null new-session -d -s smoke -x 80 -y 25 \
  "env -i HOME='$HOME' XDG_STATE_HOME='$XDG_STATE_HOME' TERM=screen LC_ALL=C.UTF-8 PATH=/usr/bin:/bin bash --rcfile '$HOME/.bashrc' -i"
expect 'jobs$'
keys "DAVRO='$mail' '$korvent'" Enter
expect "KORVENT 1.0"

# The stopped job's process, as the shell knows it (other tests may run korvent meanwhile).
stopped_korvent() {
  keys "clear; echo KPID=\$(jobs -p)" Enter
  local found=""
  for _ in $(seq 1 100); do
    found=$(pane | sed -n 's/^KPID=\([0-9][0-9]*\).*/\1/p' | tail -1)
    [ -n "$found" ] && break
    sleep 0.1
  done
  [ -n "$found" ] || fail "the shell named no stopped job"
  echo "$found"
}

# Stopped, then ended from the shell: gone, and the shell's line mode back.
context="kill %1"
keys C-z
expect "Stopped"
pid=$(stopped_korvent)
keys "kill %1; sleep 0.5; jobs; echo JOBS-DONE" Enter
expect "JOBS-DONE"
pane | grep -q "Stopped (tty output)" && fail "korvent touched the terminal it no longer owned"
kill -0 "$pid" 2>/dev/null && fail "korvent is still there"
keys "stty -a | grep -o ' icanon' ; echo STTY-DONE" Enter
expect "STTY-DONE"
pane | grep -q " icanon" || fail "the shell's line mode is not back"

# A link run stopped by Ctrl-Z, continued by a SIGCONT to korvent alone.
context="kill -CONT"
keys "clear" Enter
keys "DAVRO='$mail' '$korvent'" Enter
expect "KORVENT 1.0"
keys m F10
for _ in $(seq 1 100); do
  [ -s "$mail/child" ] && break
  sleep 0.1
done
child=$(cat "$mail/child")
keys C-z
expect "Stopped"
[ "$(ps -o stat= -p "$child" | cut -c1)" = T ] || fail "the link program's child was not stopped"
kill -CONT "$(stopped_korvent)"
for _ in $(seq 1 100); do
  [ "$(ps -o stat= -p "$child" | cut -c1)" != T ] && break
  sleep 0.1
done
[ "$(ps -o stat= -p "$child" | cut -c1)" != T ] || fail "the link program's child is still stopped"
echo go > "$mail/go"
for _ in $(seq 1 100); do
  [ "$(cat "$mail/calls.txt" 2>/dev/null)" = "$(printf 'child\ndone')" ] && break
  sleep 0.1
done
[ "$(cat "$mail/calls.txt" 2>/dev/null)" = "$(printf 'child\ndone')" ] || fail "the job did not run to its end"
keys "fg" Enter
expect "KORVENT 1.0"
keys Escape
expect "Auf Wiedersehen!"
echo "job control test in an interactive bash passed"
