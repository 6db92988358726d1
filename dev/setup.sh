#!/usr/bin/env bash
# ./corvantis setup: installs the Debian packages the build, the tests and the user's job need.
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/common.sh"
no_arguments setup "  install the Debian packages the build needs (apt-get, as root or with sudo)" "$@"
build_lock
setup_packages
