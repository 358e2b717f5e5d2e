#!/usr/bin/env bash
# Fails when a library of the build folder BUILD (default: build) holds writable data other than
# what the design and the signal handlers need: signal_shared (what the handlers share with the
# console) and ziel (itostr's result buffer). Everything else lives in objects.
set -euo pipefail
build=${1:-build}
mapfile -t libraries < <(find "$build" -name 'libkorvent_*.a' | sort)
if [ ${#libraries[@]} -eq 0 ]; then
  echo "globals: no library found in $build" >&2
  exit 1
fi
# Writable sections: .data, .bss and thread-local data, with or without a per-symbol suffix;
# .data.rel.ro is read-only once relocated, and DW.ref.* are the compiler's own references for
# exception handling.
found=$(for library in "${libraries[@]}"; do
  nm -C --format=sysv "$library" 2>/dev/null |
    awk -F'|' -v lib="$(basename "$library")" '
      { name = $1; section = $7; gsub(/^ +| +$/, "", name); gsub(/^ +| +$/, "", section) }
      section ~ /^\.(data|bss|tdata|tbss)(\.|$)/ && section !~ /^\.data\.rel\.ro/ &&
        name !~ /^DW\.ref\./ { print lib ": " name }'
done | sort -u)
unexpected=$(grep -v -E ': (signal_shared|\(anonymous namespace\)::ziel)$' <<<"$found" || true)
if [ -n "$unexpected" ]; then
  echo "globals: writable data outside signal_shared and ziel:" >&2
  echo "$unexpected" >&2
  exit 1
fi
echo "globals: only $(grep -c . <<<"$found") writable symbols, signal_shared and ziel"
