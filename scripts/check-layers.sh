#!/usr/bin/env bash
# Fails when a source file includes a header it may not: one from a layer above its own, one
# from a layer beside it, or one of the console's internal headers from outside the console.
# The layers, bottom up: encoding; console and model side by side; screens; app. The tools use
# encoding, model and their own shared command line only. It fails, too, when it finds no file
# to check.
set -euo pipefail
cd "$(dirname "$0")/.."

files=$( (find encoding console model screens app tools -name '*.h' -o -name '*.cpp' 2>/dev/null || true) |
  sort)
if [ -z "$files" ]; then
  echo "layers: no source file found under $(pwd)" >&2
  exit 1
fi

# shellcheck disable=SC2086
grep -Hn '^#include "' $files /dev/null |
  awk -F: '
    BEGIN {
      may["encoding"] = "encoding"
      may["console"] = "encoding console"
      may["model"] = "encoding model"
      may["screens"] = "encoding console model screens"
      may["app"] = "encoding console model screens app"
      may["tools"] = "encoding model tools"
    }
    {
      split($1, from, "/"); match($3, /"[^"]*"/); target = substr($3, RSTART + 1, RLENGTH - 2)
      split(target, to, "/")
      if (!(to[1] in may)) next
      if (index(" " may[from[1]] " ", " " to[1] " ") == 0) {
        printf "%s:%s: %s/ may not include %s\n", $1, $2, from[1], target > "/dev/stderr"
        bad = 1
      } else if (target ~ /^console\/internal\// && from[1] != "console") {
        printf "%s:%s: %s is internal to the console\n", $1, $2, target > "/dev/stderr"
        bad = 1
      }
      checked++
    }
    END {
      if (bad) exit 1
      if (checked == 0) { print "layers: no include to check" > "/dev/stderr"; exit 1 }
      print "layers: " checked " includes, every one allowed"
    }'
