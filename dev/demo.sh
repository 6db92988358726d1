#!/usr/bin/env bash
# ./corvantis demo: the test picture through a real DirectShow graph with every method under every flag.
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/common.sh"
source "${BASH_SOURCE[0]%/*}/host.sh"

line='demo [--arch x86|x64]'
while [ $# -gt 0 ]; do
  if arch_option "$line" "$@"; then shift "$arch_taken"; continue; fi
  case "$1" in
    -h|--help)
      cat <<USAGE
usage: $program $line
  build, register the filter, run a test picture through a real DirectShow
  graph with every method under every flag; writes a contact sheet PNG and
  prints milliseconds per frame (--arch x64: the 64-bit DLL and host)
USAGE
      exit 0 ;;
    *) usage_fail "$line" "demo takes only --arch x86|x64 (got '$1')" ;;
  esac
done
build_host
register_filter
build_unlock
sheet="$root/demo/contact-sheet.png"
[ "$host_preset" = win32 ] || sheet="$root/demo/contact-sheet-$host_preset.png"
mkdir -p "$root/demo"
say "Running the test picture through the graph: 15 methods x 4 flags"
win_path sheet_win "$sheet"
run_host demo "$sheet_win"
echo "contact sheet: $sheet"
