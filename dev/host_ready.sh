#!/usr/bin/env bash
# ./corvantis host-ready: makes the host and the DLL of one bitness ready to run and says where they are.
# The user's job calls it before it starts the host. Every message goes to
# standard error; on success standard output holds exactly four lines:
#   wine_run=PATH  prefix=PATH  host=PATH  dll=PATH
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/common.sh"
source "${BASH_SOURCE[0]%/*}/host.sh"

line='host-ready [--arch x86|x64] [--no-register]'
usage() {
  cat <<USAGE
usage: $program $line
  Builds the filter DLL and the host program of one bitness unless they are
  current (x86, the 32-bit product, unless --arch x64), registers the DLL in
  the private Wine prefix unless it is registered or --no-register is given,
  and starts the prefix's Wine session with null standard handles. Prints
  wine_run=, prefix=, host= and dll= lines with absolute paths; messages go
  to standard error. Status 0 when ready, 1 when not, 2 for a usage error.
USAGE
}

register=1
while [ $# -gt 0 ]; do
  if arch_option "$line" "$@"; then shift "$arch_taken"; continue; fi
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --no-register) register="" ;;
    *) usage_fail "$line" "host-ready does not take '$1'" ;;
  esac
  shift
done

# A step that fails without a line of ours (die says why) still ends the
# run with one, and status 1.
trap 'status=$?
      if [ "$status" -ne 0 ] && [ -z "$said_why" ]; then
        printf "corvantis: the %s host is not ready (%s ended with status %d)\n" \
          "$host_preset" "${BASH_COMMAND%% *}" "$status" >&2
        exit 1
      fi' EXIT
build_host
make_prefix
start_wine_session
[ -z "$register" ] || register_filter
build_unlock
printf 'wine_run=%s\nprefix=%s\nhost=%s\ndll=%s\n' \
  "$here/cmake/wine-run.sh" "$wine_prefix" "$host_exe" "$filter_dll"
