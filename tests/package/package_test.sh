#!/usr/bin/env bash
# The package as a Windows developer meets it, in a fresh Wine prefix: `./corvantis dist`, unpacked into a folder with a space, installed, built against, run in both bitnesses and uninstalled.
#   package_test.sh SCRIPT BUILD_ROOT REPORT
# Writes a JUnit-style report.
set -uo pipefail
script=$1 root=$2 report=$3
export CORVANTIS_BUILD=$root
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$root/wine-package
wine_run() { "$(dirname "$script")/cmake/wine-run.sh" "$prefix" "$@"; }
winpath() { local p=${1//\//\\}; printf 'Z:%s\n' "$p"; }
# Runs a Windows program: its status in rc, its standard output in out and
# its own lines of standard error in err (Wine's and GStreamer's left out).
run() {
  wine_run "$@" >"$work/stdout" 2>"$work/stderr"; rc=$?
  out=$(tr -d '\r' <"$work/stdout")
  err=$(tr -d '\r' <"$work/stderr" | grep -E '^(resize_avi|live_control|Corvantis):' || true)
}

# shellcheck source=../support/script_cases.sh
source "$here/../support/script_cases.sh"
# The published identifiers, written out here once more: the IDL, the header
# and the registry must all say these.
clsid='{6E2B9C41-3D7A-4F58-A1C6-92D04B7E5F13}'
iid_resize='{4ADA63A0-72D5-11D2-952A-0060081840BC}'
iid_settings='{C5A7E093-1B64-4D2E-8F39-7A0E6D52B481}'
key="HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32"
# The server a registry view names for the class, or nothing.
registered() {  # 32|64
  wine_run reg query "$key" /ve "/reg:$1" 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *(Default) *REG_SZ *//p'
}
threading() {  # 32|64
  wine_run reg query "$key" /v ThreadingModel "/reg:$1" 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *ThreadingModel *REG_SZ *//p'
}

start DistWritesTheVersionedZipAndNamesIt
version=$("$script" --version | sed -n 's/^corvantis //p')
zip=$("$script" dist 2>"$work/dist.log" | tail -n 1); rc=$?
expect_eq status 0 "$rc"
expect_eq zip "$root/dist/corvantis-$version-windows.zip" "$zip"
[ -f "$zip" ] || { fail "no zip: $(tail -5 "$work/dist.log")"; zip=/nonexistent; }

start ZipHoldsTheLayoutAndBothKindsOfDll
listing=$(/usr/bin/python3 - "$zip" <<'PY'
import struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for info in z.infolist():
    line = "%s %s %o" % (info.filename, info.date_time[:3], info.external_attr >> 16)
    if info.filename.endswith(".dll"):
        pe = z.read(info)
        offset = struct.unpack_from("<I", pe, 0x3C)[0]
        magic = struct.unpack_from("<H", pe, offset + 24)[0]
        line += " %s" % {0x10B: "PE32", 0x20B: "PE32+"}.get(magic, hex(magic))
    print(line)
PY
)
expect_eq entries "x86/corvantis.dll (2000, 1, 1) 644 PE32
x64/corvantis.dll (2000, 1, 1) 644 PE32+
include/corvantis/corvantis.idl (2000, 1, 1) 644
include/corvantis/corvantis.h (2000, 1, 1) 644
include/corvantis/corvantis_i.c (2000, 1, 1) 644
include/corvantis/corvantis.tlb (2000, 1, 1) 644
examples/live_control.cpp (2000, 1, 1) 644
examples/resize_avi.cpp (2000, 1, 1) 644
install.cmd (2000, 1, 1) 644
uninstall.cmd (2000, 1, 1) 644
README.md (2000, 1, 1) 644
LICENSE (2000, 1, 1) 644" "$listing"
# A second run gives the same bytes.
first=$(sha256sum <"$zip")
"$script" dist >/dev/null 2>&1
expect_eq "zip of a second run" "$first" "$(sha256sum <"$zip")"

pkg="$work/Corvantis Package"
/usr/bin/python3 -m zipfile -e "$zip" "$pkg" || fail "cannot unpack $zip"
mkdir -p "$work/elsewhere"
cd "$work/elsewhere" || exit 1
rm -rf "$prefix"
wine_run || fail "cannot make the prefix $prefix"

start TheContractAgreesInTheIdlAndTheHeader
idl="$pkg/include/corvantis/corvantis.idl" header="$pkg/include/corvantis/corvantis.h"
# Each interface's and the coclass's uuid as the IDL states it.
idl_ids=$(awk '/uuid\(/ { id = $0; sub(/.*uuid\(/, "", id); sub(/\).*/, "", id) }
               /^ *(interface|coclass) [A-Za-z]+/ && id != "" { print $2, "{" toupper(id) "}"; id = "" }' "$idl")
expect_eq "IDL" "IResize $iid_resize
IScaleSettings $iid_settings
Corvantis $clsid" "$idl_ids"
# Each DEFINE_GUID of the header, in the same text form.
header_ids=$(/usr/bin/python3 - "$header" <<'PY'
import re, sys
for name, fields in re.findall(r"^DEFINE_GUID\((\w+), *([^)]*)\);", open(sys.argv[1]).read(), re.M):
    v = [int(x, 16) for x in fields.split(",")]
    print("%s {%08X-%04X-%04X-%02X%02X-%s}" % (name, v[0], v[1], v[2], v[3], v[4],
                                            "".join("%02X" % b for b in v[5:])))
PY
)
expect_eq header "IID_IResize $iid_resize
IID_IScaleSettings $iid_settings
LIBID_CorvantisLib {ACAE789D-FB8E-44D5-A661-C0A048915A0A}
CLSID_Corvantis $clsid" "$header_ids"

start InstallRegistersEachDllInItsOwnView
expect_eq "before install, 64-bit view" "" "$(registered 64)"
run cmd /c "$(winpath "$pkg/install.cmd")"
expect_eq status 0 "$rc"
x86_dll=$(winpath "$pkg/x86/corvantis.dll") x64_dll=$(winpath "$pkg/x64/corvantis.dll")
expect_eq message "Corvantis: registered \"$x64_dll\" for 64-bit hosts and \"$x86_dll\" for 32-bit hosts." "$out"
expect_eq "64-bit view" "$x64_dll" "$(registered 64)"
expect_eq "32-bit view" "$x86_dll" "$(registered 32)"
expect_eq "64-bit threading model" Both "$(threading 64)"
expect_eq "32-bit threading model" Both "$(threading 32)"

# The examples and the C client, built against the unpacked include/ only:
# the examples with the mingw-w64 command of their first comment.
declare -A compiler=([x86]=i686-w64-mingw32 [x64]=x86_64-w64-mingw32)
for arch in x86 x64; do
  start "ExamplesBuildFromTheirFirstComment_$arch"
  mkdir -p "$work/$arch"
  for example in resize_avi live_control; do
    command=$(sed -n 's|^//   \(x86_64-w64-mingw32-g++ .*\)$|\1|p' "$pkg/examples/$example.cpp" | head -n 1)
    [ -n "$command" ] || fail "$example.cpp names no mingw-w64 command"
    command=${command/x86_64-w64-mingw32-g++/${compiler[$arch]}-g++}
    (cd "$pkg/examples" && eval "$command" && mv "$example.exe" "$work/$arch/") ||
      fail "$example.cpp does not build with: $command"
  done
  ${compiler[$arch]}-gcc -std=c99 -Wall -Werror -I "$pkg/include" "$here/client.c" -o "$work/$arch/client.exe" \
    -static -lstrmiids -lole32 -luuid || fail "the C client does not build"
done

# The input clip: 6 frames of 64x48, uncompressed, bottom-up.
ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 6 -c:v rawvideo -pix_fmt bgr24 \
  "$work/in clip.avi" || fail "ffmpeg could not make the input clip"
ffmpeg -v error -i "$work/in clip.avi" -f rawvideo -pix_fmt bgr24 - >"$work/in.raw"

declare -A dll=([x86]=$root/win32/bin/corvantis.dll [x64]=$root/win64/bin/corvantis.dll)
declare -A resize_case=([x86]="40 30 2 13" [x64]="24 36 0 14")
for arch in x86 x64; do
  start "ResizeAviGivesTheFiltersBytes_$arch"
  read -r width height flag method <<<"${resize_case[$arch]}"
  run "$work/$arch/resize_avi.exe" "$(winpath "$work/in clip.avi")" "$(winpath "$work/out $arch.avi")" \
          "$width" "$height" "$flag" "$method"
  expect_eq status 0 "$rc"
  expect_eq message "resize_avi: wrote ${width}x${height} video (flag $flag, method $method)" "$out"
  expect_eq stream "rawvideo,$width,$height,6" "$(ffprobe -v error -select_streams v:0 -count_packets \
    -show_entries stream=codec_name,width,height,nb_read_packets -of csv=p=0 "$work/out $arch.avi")"
  # The same frames through the host and the same DLL.
  "$script" resize - - --arch "$arch" --dll "${dll[$arch]}" --input-size 64x48 --format bgr24 \
    --size "${width}x${height}" --flag "$flag" --method "$method" <"$work/in.raw" >"$work/want.raw" 2>/dev/null ||
    fail "the host could not make the expected frames"
  ffmpeg -v error -i "$work/out $arch.avi" -f rawvideo -pix_fmt bgr24 - >"$work/got.raw"
  cmp -s "$work/want.raw" "$work/got.raw" || fail "the frames differ from the host's"
  [ -s "$work/got.raw" ] || fail "no frames"

  start "ResizeAviRefusesBadInputWithoutWriting_$arch"
  : >"$work/not an avi.avi"
  run "$work/$arch/resize_avi.exe" "$(winpath "$work/not an avi.avi")" "$(winpath "$work/never.avi")" \
          32 24
  expect_eq status 1 "$rc"
  case "$err" in "resize_avi: the input is not an AVI file the splitter reads ("*) ;; *) fail "got: $err" ;; esac
  run "$work/$arch/resize_avi.exe" "$(winpath "$work/in clip.avi")" "$(winpath "$work/never.avi")" \
          0 24
  expect_eq status 1 "$rc"
  expect_eq message "resize_avi: Corvantis refused the size (0x80070057)" "$err"
  run "$work/$arch/resize_avi.exe" "$(winpath "$work/in clip.avi")" "$(winpath "$work/never.avi")" \
          32 24 1 15
  expect_eq status 1 "$rc"
  expect_eq message "resize_avi: Corvantis refused the method (0x80070057)" "$err"
  [ ! -e "$work/never.avi" ] || fail "a refused run wrote its output file"

  start "LiveControlShowsEachChangeAtTheNextFrame_$arch"
  run "$work/$arch/live_control.exe"
  expect_eq status 0 "$rc"
  expect_eq lines "$(for f in 1 2 3 4; do echo "frame $f: 64x48, 9216 bytes, picture 64x48"; done
    echo "control: size 32x24, flag 0, method 14: 0x00000000"
    for f in 5 6 7 8; do echo "frame $f: 64x48, 9216 bytes, picture 32x24"; done
    echo "control: size 40x48, flag 2, method 11: 0x00000000"
    for f in 9 10 11 12; do echo "frame $f: 64x48, 9216 bytes, picture 40x30"; done)" "$out"

  start "ClientDrivesEveryMethodThroughTheHeader_$arch"
  run "$work/$arch/client.exe"
  expect_eq status 0 "$rc"
  expect_eq lines "CLSID_Corvantis $clsid
IID_IResize $iid_resize
IID_IScaleSettings $iid_settings
flags 0 1 2 3
methods 0 9 10 14 15
CoCreateInstance 0x00000000
QueryInterface(IResize) 0x00000000
QueryInterface(IScaleSettings) 0x00000000
get_Size 0x00000000 200 300 1
get_Size(NULL) 0x80004003
get_InputSize 0x00000000 0 0
get_InputSize(NULL) 0x80004003
put_Size(240, 320, 2) 0x00000000
get_Size 0x00000000 240 320 2
put_Size(320, 240, 0) 0x00000000
get_Size 0x00000000 240 320 0
put_Size(0, 320, 1) 0x80070057
put_Size(48, 0x7FFFFFFF, 1) 0x80070057
get_Size 0x00000000 240 320 0
put_MediaType 0x00000000
put_MediaType(NULL) 0x80004003
get_MediaType 0x00000000 RGB32 1, 320x240, 307200 bytes, own block 1
get_MediaType(NULL) 0x80004003
put_Method(14) 0x00000000
put_Method(15) 0x80070057
put_Method(-1) 0x80070057
put_Flag(5) 0x00000000
get_Size 0x00000000 240 320 5
put_Extra(7) 0x00000000
Release 0" "$out"
done

start UninstallLeavesNeitherRegistration
run cmd /c "$(winpath "$pkg/uninstall.cmd")"
expect_eq status 0 "$rc"
expect_eq message "Corvantis: removed the registrations of \"$x64_dll\" and \"$x86_dll\"." "$out"
expect_eq "64-bit view" "" "$(registered 64)"
expect_eq "32-bit view" "" "$(registered 32)"

start InstallSaysWhenARegistrationFailsAndExitsNonZero
broken="$work/Broken Package"
cp -r "$pkg" "$broken"
head -c 512 "$pkg/x64/corvantis.dll" >"$broken/x64/corvantis.dll"  # no DLL a loader takes
run cmd /c "$(winpath "$broken/install.cmd")"
[ "$rc" -ne 0 ] || fail "install.cmd exited 0 with a broken x64 DLL"
case "$out" in "Corvantis: could not register \"$(winpath "$broken/x64/corvantis.dll")\""*) ;;
  *) fail "got: $out" ;; esac
expect_eq "64-bit view" "" "$(registered 64)"
expect_eq "32-bit view" "" "$(registered 32)"
cp "$pkg/x64/corvantis.dll" "$broken/x64/corvantis.dll"
rm "$broken/x86/corvantis.dll"
run cmd /c "$(winpath "$broken/install.cmd")"
[ "$rc" -ne 0 ] || fail "install.cmd exited 0 without the x86 DLL"
expect_eq message "Corvantis: cannot register \"$(winpath "$broken/x86/corvantis.dll")\": the file is missing.
Corvantis: \"$(winpath "$broken/x64/corvantis.dll")\" stays registered for 64-bit hosts; uninstall.cmd removes it." "$out"
expect_eq "32-bit view" "" "$(registered 32)"
wine_run cmd /c "$(winpath "$pkg/uninstall.cmd")" >/dev/null 2>&1
expect_eq "64-bit view after the package's uninstall" "" "$(registered 64)"

WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true
write_report Package "$report"
