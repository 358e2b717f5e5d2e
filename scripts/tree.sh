# shellcheck shell=bash
# Sourced by the scripts: which files make up the project. A folder is asked of git only when it
# is the top of a work tree itself; a tree unpacked inside someone else's clone (the package
# build's copy under build-package/) is a source tarball like any other.

# own_work_tree DIR: true when DIR is the top of a git work tree. A clone on a machine without
# git stops the script: taken for a tarball, every file lying around in it would count.
own_work_tree() {
  if [ -e "$1/.git" ] && ! command -v git >/dev/null; then
    echo "$(cd "$1" && pwd) is a git clone, but git is not installed: apt-get install git" >&2
    exit 1
  fi
  local top
  top=$(git -C "$1" rev-parse --show-toplevel 2>/dev/null) && [ "$top" -ef "$1" ]
}

# project_files [--new-too] [PATTERN...]: the project's files that match a pattern (every file
# without one), one a line, relative to the current folder, which must be the project's top.
# From git: what it tracks, as the work tree has it, and with --new-too the files not yet added
# that it does not ignore. From a tarball: every file outside the build folders. An empty list
# is an error, never a pass.
project_files() {
  local git_args=(--cached)
  if [ "${1:-}" = --new-too ]; then
    git_args+=(--others --exclude-standard)
    shift
  fi
  local files=()
  if own_work_tree .; then
    mapfile -d '' -t files < <(git ls-files -z "${git_args[@]}" -- "$@")
  else
    local names=(-true)
    [ $# -eq 0 ] || names=(-false)
    for pattern in "$@"; do
      names+=(-o -name "$pattern")
    done
    mapfile -d '' -t files < <(find . \( -path './build*' -o -path './.git' -o -path './obj-*' \
      -o -path './debian/.debhelper' \) -prune -o -type f \( "${names[@]}" \) -printf '%P\0' |
      sort -z)
  fi
  local file found=0
  for file in "${files[@]}"; do
    # A tracked file deleted from the work tree is not there to check or pack.
    [ -e "$file" ] || continue
    printf '%s\n' "$file"
    found=1
  done
  if [ $found -eq 0 ]; then
    echo "no project file matches ${*:-anything} in $(pwd)" >&2
    return 1
  fi
}
