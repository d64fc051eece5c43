#!/usr/bin/env bash
# Runs the MPS reader's fuzz target on seeds of small Netlib models and our
# own: with 0 seconds it replays them once (with a libFuzzer build or with a
# replay program), otherwise it fuzzes for that long, as the engine target's
# runner does (it serves here, with the seeds gathered in the work folder).
# Arguments: fuzzer, Netlib folder, seed folder, work folder, seconds[, processes].
set -euo pipefail
fuzzer=$1 netlib=$2 seeds=$3 work=$4 seconds=$5 processes=${6:-1}

models=(afiro sc50b sc105 adlittle share2b)
rm -rf "$work/seeds"
mkdir -p "$work/seeds"
for m in "${models[@]}"; do
  if [[ ! -f "$netlib/$m.mps.gz" ]]; then
    echo "Netlib model $m not found in $netlib"
    # The shared data must be there in CI; elsewhere the run is skipped.
    if [[ "${CI:-}" == "true" ]]; then exit 1; fi
    exit 77
  fi
  gzip -dc "$netlib/$m.mps.gz" > "$work/seeds/$m.mps"
done
cp "$seeds"/*.mps "$work/seeds/"

exec "$(dirname "$0")/run_engine_script_fuzz.sh" "$fuzzer" "$work/seeds" "$work" "$seconds" \
  "$processes"
