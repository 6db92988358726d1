#!/usr/bin/env bash
# ./corvantis test: installs what is missing, builds every target and runs every suite with the hardening line.
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/common.sh"
source "${BASH_SOURCE[0]%/*}/suites.sh"
no_arguments test "  install what is missing, build every target, run every test
  (native under ASan/UBSan, 32-bit and 64-bit under Wine); ends with
  'N passed, N failed'" "$@"
prepare_suites
run_suite native -j "$(job_count)"
run_suite fuzz --timeout 600
for preset in "${windows_presets[@]}"; do
  run_suite "$preset" -j 1 --timeout 600
done
finish_suites
