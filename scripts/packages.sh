# shellcheck shell=bash
# Sourced by the scripts: install_missing PACKAGE... installs the Debian packages that are not
# there (as root, with apt-get), or names them and exits when not run as root.
install_missing() {
  local missing=()
  local package
  for package in "$@"; do
    dpkg -s "$package" >/dev/null 2>&1 || missing+=("$package")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages: ${missing[*]} (run as root to install them, or: sudo apt-get install ${missing[*]})" >&2
    exit 1
  fi
  echo "installing: ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq "${missing[@]}" >/dev/null
}

# apt_get ARG...: apt-get, which waits for the lock where another apt or dpkg holds it (an
# unattended upgrade, a second script) rather than failing at once: up to KORVENT_APT_LOCK_WAIT
# seconds (default 600), and it says so.
apt_get() {
  local wait=${KORVENT_APT_LOCK_WAIT:-600} lock
  for lock in /var/lib/dpkg/lock-frontend /var/lib/apt/lists/lock; do
    # apt's locks are fcntl locks, which flock cannot see: a lock file held open is the sign.
    if command -v fuser >/dev/null && fuser "$lock" >/dev/null 2>&1; then
      echo "another apt or dpkg holds $lock; waiting up to $wait s for it"
      break
    fi
  done
  DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$wait" "$@"
}
