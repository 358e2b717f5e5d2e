# shellcheck shell=bash
# shellcheck disable=SC2154  # mail, context and the tools belong to the sourcing script
# Shared by the smoke tests that run in a tmux pane (korvent itself, or GNU screen inside it):
# what the pane shows, keys typed at it, and waits for what it shows. The caller sets $socket
# and names its session "smoke"; fail() prints $context.
pane() { tmux -L "$socket" capture-pane -p -t smoke; }

# A folder and a tmux server of the test's own, both gone at the end; nothing of the user's:
# tmux, screen and korvent (its log of link runs) get a home of their own. After the tmux
# server, also_clean_up (when set) runs, then the folder goes.
own_work() {
  work=$(mktemp -d "/tmp/korvent-$1-XXXXXX")
  socket="korvent-$1-$$"
  export HOME="$work/home" XDG_STATE_HOME="$work/state"
  mkdir -p "$HOME"
  trap clean_up EXIT
}
clean_up() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  if [ -n "${also_clean_up:-}" ]; then "$also_clean_up"; fi
  rm -rf "$work"
}

# A mail directory at $1 with the sample list's nodes ($nodes_tool, $sample) and the shipped data
# files ($data); its link program is the caller's.
make_mail() {
  mkdir -p "$1"
  "$nodes_tool" make "$1/DAVRO.ND" < "$sample"
  cp "$data/KORVENT.ANS" "$data/KORVENT.HLP" "$1/"
}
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
