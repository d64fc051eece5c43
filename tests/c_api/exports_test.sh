#!/usr/bin/env bash
# The shared library exports the library's QV functions and nothing else.
set -euo pipefail
lib="$1"
others=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRW]$/ {print $3}' | grep -v '^QV' || true)
if [[ -n "$others" ]]; then
  echo "unexpected exports:"; echo "$others"; exit 1
fi
nm -D --defined-only "$lib" | awk '{print $3}' | grep -q '^QVcreateEnv$'
