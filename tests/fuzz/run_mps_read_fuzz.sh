#!/usr/bin/env bash
# Runs the MPS reader's fuzz target for a while on a corpus of small Netlib
# models and our own seeds.
# Arguments: fuzzer, Netlib folder, seed folder, corpus folder, seconds.
set -euo pipefail
fuzzer=$(realpath "$1") netlib=$2 seeds=$3 corpus=$4 seconds=$5

models=(afiro sc50b sc105 adlittle share2b)
rm -rf "$corpus"
mkdir -p "$corpus"
for m in "${models[@]}"; do
  if [[ ! -f "$netlib/$m.mps.gz" ]]; then
    echo "Netlib model $m not found in $netlib"
    # The shared data must be there in CI; elsewhere the run is skipped.
    if [[ "${CI:-}" == "true" ]]; then exit 1; fi
    exit 77
  fi
  gzip -dc "$netlib/$m.mps.gz" > "$corpus/$m.mps"
done
cp "$seeds"/*.mps "$corpus/"

# New inputs go to the corpus copy in the build tree; a crash leaves its
# input there too.
cd "$corpus"
exec "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -detect_leaks=1 "$corpus"
