# shellcheck shell=bash
# shellcheck disable=SC2154  # socket, mail and context belong to the sourcing script
# Shared by the smoke tests that run in a tmux pane (korvent itself, or GNU screen inside it):
# what the pane shows, keys typed at it, and waits for what it shows. The caller sets $socket
# and names its session "smoke"; fail() prints $context.
pane() { tmux -L "$socket" capture-pane -p -t smoke; }
keys() { tmux -L "$socket" send-keys -t smoke "$@"; }

fail() {
  echo "FAIL${context:+ ($context)}: $*" >&2
  echo "--- pane ---" >&2
  pane >&2 || true
  exit 1
}

# Waits until the pane shows the text, or, with -n, until it no longer does.
expect() {
  local negate=false
  if [ "$1" = -n ]; then
    negate=true
    shift
  fi
  for _ in $(seq 1 100); do
    if pane | grep -qF -- "$1"; then
      $negate || return 0
    else
      $negate && return 0
    fi
    sleep 0.1
  done
  if $negate; then fail "the pane still shows: $1"; fi
  fail "the pane never showed: $1"
}

# Waits until the pane shows exactly this many ticked commands.
expect_ticks() {
  for _ in $(seq 1 100); do
    [ "$(pane | grep -c '\[X\]')" -eq "$1" ] && return 0
    sleep 0.1
  done
  fail "$1 ticks expected"
}

# Waits until the stand-in link program has written its call, then checks it.
expect_call() {
  for _ in $(seq 1 100); do
    [ -s "$mail/calls.txt" ] && break
    sleep 0.1
  done
  [ "$(cat "$mail/calls.txt" 2>/dev/null)" = "$1" ] ||
    fail "link program got: $(cat "$mail/calls.txt" 2>/dev/null)"
}

# Keys typed while the link program runs are dropped: Esc again until korvent has taken the
# terminal back and ended.
leave_by_esc() {
  for _ in $(seq 1 50); do
    keys Escape
    pane | grep -qF "EXIT=" && break
    sleep 0.2
  done
  expect "EXIT=0"
  expect "Auf Wiedersehen!"
}

# The link run was logged in the test's own state folder, not in the user's.
expect_logged() {
  grep -qF -- "$1" "$XDG_STATE_HOME/korvent/links.log" 2>/dev/null ||
    fail "no line for $1 in $XDG_STATE_HOME/korvent/links.log"
}
