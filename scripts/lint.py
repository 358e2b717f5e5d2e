#!/usr/bin/env python3
"""clang-tidy on the given sources, skipping each one whose last lint passed on the same input.

usage: lint.py BUILD_DIR SOURCE...

BUILD_DIR holds the compile database. A source is linted again only when something that decides
clang-tidy's verdict on it has changed since a clean lint: clang-tidy itself (its version),
.clang-tidy, the file's compile command, or its text as clang preprocesses it with comments and
macro definitions kept (so every header it includes counts, NOLINT comments and macros too).
Clean verdicts are kept as empty files named by that key under $XDG_CACHE_HOME/korvent/clang-tidy
(default ~/.cache); a failed lint stores nothing. The sources to lint run in parallel, the largest
first, so that the longest one does not start last. Exits 1 when any source has a finding.
"""

import concurrent.futures
import hashlib
import json
import os
import pathlib
import shlex
import subprocess
import sys
import time

# Verdicts not used for this long are dropped, so the cache holds roughly the recent trees.
KEEP_SECONDS = 30 * 24 * 3600


def cache_folder():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    folder = pathlib.Path(base) / "korvent" / "clang-tidy"
    folder.mkdir(parents=True, exist_ok=True)
    return folder


def compile_commands(build_dir):
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as db:
        entries = json.load(db)
    commands = {}
    for entry in entries:
        path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        commands[path] = (entry["directory"], arguments)
    return commands


def preprocessor_arguments(arguments, source):
    """The compile command as a clang preprocessor run printing to standard output."""
    kept = ["clang++"]
    skip_next = False
    for argument in arguments[1:]:
        if skip_next:
            skip_next = False
        elif argument in ("-o", "-MF", "-MT", "-MQ"):
            skip_next = True
        elif argument in ("-c", "-MD", "-MMD") or argument == source:
            continue
        else:
            kept.append(argument)
    return kept + ["-Wno-unknown-warning-option", "-Wno-unused-command-line-argument",
                   "-E", "-C", "-dD", source]


def lint_key(common, directory, arguments, source):
    """The key of everything that decides the verdict, and the preprocessed size (the weight)."""
    run = subprocess.run(preprocessor_arguments(arguments, source), cwd=directory,
                         capture_output=True, check=False)
    if run.returncode != 0:
        return None, 0  # clang-tidy will say what is wrong
    digest = hashlib.sha256(common)
    digest.update(json.dumps([directory, arguments]).encode())
    digest.update(run.stdout)
    return digest.hexdigest(), len(run.stdout)


def tidy(build_dir, source):
    run = subprocess.run(["clang-tidy", "-p", build_dir, "--quiet", source],
                         capture_output=True, text=True, check=False)
    noise = "warnings generated"
    errors = "\n".join(line for line in run.stderr.splitlines() if noise not in line)
    return run.returncode, run.stdout + errors


def prune(folder):
    limit = time.time() - KEEP_SECONDS
    for entry in folder.iterdir():
        if entry.stat().st_mtime < limit:
            entry.unlink(missing_ok=True)


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    build_dir = os.path.abspath(sys.argv[1])
    sources = [os.path.abspath(source) for source in sys.argv[2:]]
    commands = compile_commands(build_dir)
    version = subprocess.run(["clang-tidy", "--version"], capture_output=True, check=True).stdout
    common = version + (pathlib.Path(__file__).resolve().parent.parent / ".clang-tidy").read_bytes()
    folder = cache_folder()
    # As many as the builds take: CMAKE_BUILD_PARALLEL_LEVEL, else the cores this process may use.
    workers = int(os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or len(os.sched_getaffinity(0)))

    missing = [source for source in sources if source not in commands]
    if missing:
        print("lint: not in the compile database: " + " ".join(missing), file=sys.stderr)
        return 1

    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        keys = list(pool.map(lambda s: lint_key(common, *commands[s], s), sources))
    to_lint = []
    for source, (key, weight) in zip(sources, keys):
        if key is not None and (folder / key).exists():
            (folder / key).touch()
        else:
            to_lint.append((weight, source, key))
    to_lint.sort(reverse=True)

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        runs = [(source, key, pool.submit(tidy, build_dir, source)) for _, source, key in to_lint]
        for source, key, run in runs:
            status, output = run.result()
            if output.strip():
                print(output.rstrip(), file=sys.stderr)
            if status == 0 and key is not None:
                (folder / key).touch()
            elif status != 0:
                failed += 1
    prune(folder)
    print(f"clang-tidy: {len(to_lint)} of {len(sources)} sources linted "
          f"({len(sources) - len(to_lint)} unchanged since a clean lint), {failed} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
