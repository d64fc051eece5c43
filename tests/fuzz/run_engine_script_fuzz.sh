#!/usr/bin/env bash
# Runs the engine's fuzz target in a scratch folder (files that scripts write
# by relative name land there). With 0 seconds it replays every seed once,
# with a libFuzzer build or with a replay program; otherwise it fuzzes for
# that long on a corpus that starts from the seeds, in the given number of
# processes, going on past crashes, and leaves new inputs and the crashing
# ones in the work folder.
# Arguments: fuzzer, seed folder, work folder, seconds[, processes].
set -euo pipefail
fuzzer=$(realpath "$1") seeds=$(realpath "$2") work=$3 seconds=$4 processes=${5:-1}

rm -rf "$work/scratch"
mkdir -p "$work/scratch"
work=$(realpath "$work")
cd "$work/scratch"
if [[ "$seconds" == 0 ]]; then
  exec "$fuzzer" -detect_leaks=1 -timeout=120 "$seeds"/* </dev/null
fi

mkdir -p "$work/corpus" "$work/crashes"
cp -n "$seeds"/* "$work/corpus/"
exec "$fuzzer" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
  -detect_leaks=1 -fork="$processes" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1 \
  -artifact_prefix="$work/crashes/" "$work/corpus" </dev/null
