#!/usr/bin/env bash
# ./corvantis stress: the long hardening runs (a million fuzzed inputs, a ten-minute soak, a longer lifetime loop).
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/common.sh"
source "${BASH_SOURCE[0]%/*}/suites.sh"
no_arguments stress "  the long hardening runs: a million fuzzed inputs under Wine and the core's
  libFuzzer target, a ten-minute soak in the graph, the lifetime loop" "$@"
prepare_suites
export CORVANTIS_STRESS=1
say "Long hardening runs (CORVANTIS_STRESS=1): this takes a while"
run_suite fuzz --timeout 7200
for preset in "${windows_presets[@]}"; do
  run_suite "$preset" -R '^hardening_' --timeout 7200
done
finish_suites
