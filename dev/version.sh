#!/usr/bin/env bash
# ./corvantis --version: the version the host program reports.
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/common.sh"
source "${BASH_SOURCE[0]%/*}/host.sh"
build_host
build_unlock
run_host --version
