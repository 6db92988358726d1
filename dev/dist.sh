#!/usr/bin/env bash
# Builds both Windows DLLs and writes the package a Windows developer downloads: build/dist/corvantis-VERSION-windows.zip.
# Run as ./corvantis dist.
# The zip holds x86/ and x64/corvantis.dll, include/corvantis/ (the IDL and
# what widl generates from it), examples/, install.cmd, uninstall.cmd, the
# Windows README and LICENSE. Its entries, their order, dates and modes are
# the same on every machine. Prints the zip's path as its last line.
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/common.sh"
no_arguments dist "  build both DLLs and write the Windows package,
  build/dist/corvantis-VERSION-windows.zip (prints its path)" "$@"
project=$here build=$root
build_lock
setup_packages

version=$(sed -n 's/^project(Corvantis VERSION \([0-9.]*\).*/\1/p' "$project/CMakeLists.txt")
[ -n "$version" ] || { echo "dist: no version in $project/CMakeLists.txt" >&2; exit 1; }

for preset in win32 win64; do
  configure "$preset"
  say "Building the $preset DLL and the contract"
  cmake --build "$build/$preset" -j "$(nproc 2>/dev/null || echo 2)" \
    --target corvantis corvantis_contract_files >&2
done

mkdir -p "$build/dist"
zip="$build/dist/corvantis-$version-windows.zip"
contract=$build/win32/include/corvantis
# Each entry of the zip: its name, a tab, the file it is made of.
entries() {
  printf '%s\t%s\n' \
    x86/corvantis.dll "$build/win32/bin/corvantis.dll" \
    x64/corvantis.dll "$build/win64/bin/corvantis.dll" \
    include/corvantis/corvantis.idl "$project/include/corvantis/corvantis.idl" \
    include/corvantis/corvantis.h "$contract/corvantis.h" \
    include/corvantis/corvantis_i.c "$contract/corvantis_i.c" \
    include/corvantis/corvantis.tlb "$contract/corvantis.tlb" \
    examples/live_control.cpp "$project/examples/live_control.cpp" \
    examples/resize_avi.cpp "$project/examples/resize_avi.cpp" \
    install.cmd "$project/package/install.cmd" \
    uninstall.cmd "$project/package/uninstall.cmd" \
    README.md "$project/package/README.md" \
    LICENSE "$project/LICENSE"
}
# Python's zipfile, every entry with one date and mode, written beside the
# zip and renamed over it once complete.
entries | /usr/bin/python3 -c '
import os, sys, zipfile
target = sys.argv[1]
partial = target + ".partial"
with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED) as z:
    for line in sys.stdin:
        name, path = line.rstrip("\n").split("\t", 1)
        with open(path, "rb") as f:
            data = f.read()
        if name.endswith(".cmd"):
            # cmd finds its labels reliably only in CRLF files.
            data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        info = zipfile.ZipInfo(name, date_time=(2000, 1, 1, 0, 0, 0))
        info.create_system = 0
        info.external_attr = 0o644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        z.writestr(info, data)
os.replace(partial, target)
' "$zip"
echo "$zip"
