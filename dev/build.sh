#!/usr/bin/env bash
# ./corvantis build: installs what is missing and builds every preset and the fuzz target.
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/common.sh"
no_arguments build "  build the native, win32 and win64 presets and the core's fuzz target" "$@"
build_lock
setup_packages
build_all
