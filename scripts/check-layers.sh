#!/usr/bin/env bash
# Fails when a source file includes a header from a layer above its own. The layers, bottom up:
# console, model, screens, app. The tools stand beside them and may use console and model only.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files 'console/*' 'model/*' 'screens/*' 'app/*' 'tools/*' | grep -E '\.(h|cpp)$' |
  xargs grep -Hn '^#include "' |
  awk -F: '
    BEGIN { rank["console"] = 0; rank["model"] = 1; rank["screens"] = 2; rank["app"] = 3
            allowed["tools"] = 1 }  # the tools: up to the model
    {
      split($1, from, "/"); match($3, /"[^"]*"/); target = substr($3, RSTART + 1, RLENGTH - 2)
      split(target, to, "/")
      if (!(to[1] in rank)) next
      limit = (from[1] in allowed) ? allowed[from[1]] : rank[from[1]]
      if (rank[to[1]] > limit) {
        printf "%s:%s: %s/ includes %s from a higher layer\n", $1, $2, from[1], target > "/dev/stderr"
        bad = 1
      }
    }
    END { if (bad) exit 1; print "layers: every include points down" }'
