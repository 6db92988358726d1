#!/usr/bin/env bash
# ./corvantis --version: the one version number, the CMake project's (the DLLs' version resource and the host carry the same).
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/common.sh"
echo "corvantis $(sed -n 's/^project(Corvantis VERSION \([0-9.]*\).*/\1/p' "$here/CMakeLists.txt")"
