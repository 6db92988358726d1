#!/usr/bin/env bash
# Runs core_fuzz from the checked-in seed corpus into a fresh working corpus.
# Bounded (the default): a fixed seed and a fixed number of inputs, about
# 25 s. CORVANTIS_STRESS=1: ten minutes, the working corpus kept between
# long runs. CORVANTIS_SEED=<n> overrides the seed. Writes core_fuzz.xml
# into the current directory; crash inputs land beside it.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 CORE_FUZZ SEED_CORPUS BUILD_DIR" >&2
  exit 2
fi
fuzzer=$1 seeds=$2 build=$3

export CORVANTIS_SEED=${CORVANTIS_SEED:-20250611}
rm -f core_fuzz.xml

if [ "${CORVANTIS_STRESS:-0}" = 1 ]; then
  corpus="$build/corpus-stress"
  limits=(-max_total_time=600)
else
  corpus="$build/corpus-bounded"
  rm -rf "$corpus"
  # The run count ends the run (about 25 s here); the time limit only
  # guards a slow or busy machine.
  limits=(-runs=8000 -max_total_time=45)
fi
mkdir -p "$corpus"

echo "core_fuzz: seed $CORVANTIS_SEED" >&2
exec "$fuzzer" -seed="$CORVANTIS_SEED" "${limits[@]}" -max_len=512 -timeout=20 \
  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$PWD/" "$corpus" "$seeds"
