#!/usr/bin/env bash
# A shared library exports the names it should and nothing else.
#   exports_test.sh LIB [NODE [ALLOWED [REQUIRED]]]
# ALLOWED is an extended regular expression every exported name must match
# (default: the library's QV functions), REQUIRED a name that must be there
# (default QVcreateEnv). With NODE, every name must carry that version node as
# its default version.
set -euo pipefail
lib="$1"
node="${2:-}"
allowed="${3:-^QV}"
required="${4:-QVcreateEnv}"
exports=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRWiV]$/ {print $3}')
names=$(sed 's/@.*//' <<<"$exports")
others=$(grep -Ev "$allowed" <<<"$names" || true)
if [[ -n "$others" ]]; then
  echo "unexpected exports:"; head -20 <<<"$others"; exit 1
fi
if [[ -n "$node" ]]; then
  unversioned=$(grep -v "@@${node}\$" <<<"$exports" || true)
  if [[ -n "$unversioned" ]]; then
    echo "exports without version node $node:"; head -20 <<<"$unversioned"; exit 1
  fi
fi
grep -qx "$required" <<<"$names"
