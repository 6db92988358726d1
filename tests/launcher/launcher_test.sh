#!/usr/bin/env bash
# ./corvantis as a developer and the user's job call it: help and usage errors, symlinks, the dispatch to resize, host-ready, the build lock.
# Writes a JUnit-style report.
#   launcher_test.sh SCRIPT BUILD_ROOT ARCH REPORT
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../support/script_cases.sh" || exit 1
script=$1 root=$2 arch=$3 report=$4
export CORVANTIS_BUILD=$root
unset CORVANTIS_PROGRAM CORVANTIS_HOME
project=$(readlink -f "${script%/*}")
preset=win32
[ "$arch" = x86 ] || preset=win64
work=$(mktemp -d)
# The one source file the race case makes look changed gets its own time back.
source_file=$project/tools/stage_timer.cpp
trap '[ ! -e "$work/saved-time" ] || touch -r "$work/saved-time" "$source_file"; rm -rf "$work"' EXIT
cd "$work" || exit 1


# Programs a command must not start when it only prints its usage or
# refuses its arguments, and that host-ready must not start when all is
# current: each says it was called and fails.
mkdir stubs
for tool in cmake ctest ninja apt-get sudo dpkg dpkg-query wine wine64 wineserver wineboot \
            ffmpeg ffprobe; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/stub-calls"\nexit 97\n' "$tool" "$work" >"stubs/$tool"
  chmod +x "stubs/$tool"
done
stub_calls() { cat "$work/stub-calls" 2>/dev/null; rm -f "$work/stub-calls"; }
# A command run in a build root of its own with every stub on the PATH.
idle_root=$work/idle-root
idle() { CORVANTIS_BUILD=$idle_root PATH="$work/stubs:$PATH" timeout 60 "$script" "$@"; }

start HelpPrintsTheCommandsUsageAndDoesNothing
while read -r command; do
  read -r -a argv <<<"$command"
  out=$(idle "${argv[@]}" 2>err.txt); rc=$?
  expect_eq "status of '$command'" 0 "$rc"
  case "$out" in "usage: $script ${argv[0]}"*) ;; *) fail "'$command' printed: $out" ;; esac
  expect_eq "standard error of '$command'" "" "$(cat err.txt)"
  expect_eq "programs started by '$command'" "" "$(stub_calls)"
  [ ! -e "$idle_root" ] || { fail "'$command' made $idle_root"; rm -rf "$idle_root"; }
done <<TABLE
test --help
test -h
build --help
stress --help
setup --help
demo --help
demo --arch x64 --help
bench --help
host-ready --help
dist --help
TABLE

start UnknownArgumentsAreUsageErrorsAndDoNothing
while IFS='|' read -r command message; do
  read -r -a argv <<<"$command"
  out=$(idle "${argv[@]}" 2>err.txt); rc=$?
  err=$(cat err.txt)
  expect_eq "status of '$command'" 2 "$rc"
  expect_eq "standard output of '$command'" "" "$out"
  expect_in "'$command'" "$message" "$err"
  expect_in "'$command'" "usage: $script" "$err"
  expect_eq "programs started by '$command'" "" "$(stub_calls)"
  [ ! -e "$idle_root" ] || { fail "'$command' made $idle_root"; rm -rf "$idle_root"; }
done <<TABLE
test --bogus|test takes no arguments (got '--bogus')
build all|build takes no arguments (got 'all')
stress --now|stress takes no arguments (got '--now')
setup -v|setup takes no arguments (got '-v')
demo --help-me|demo takes only --arch x86|x64 (got '--help-me')
demo --arch arm|unknown --arch 'arm' (x86 or x64)
demo --arch|option --arch needs a value
bench nope|unknown bench job 'nope'
bench graph twice|bench graph takes no arguments
host-ready --arch=mips|unknown --arch 'mips' (x86 or x64)
host-ready --arch|option --arch needs a value
host-ready --keep|host-ready does not take '--keep'
frobnicate|unknown command frobnicate
TABLE

start ResizeRunsThePythonJobWithItsArgumentsAndEnvironment
# A copy of the launcher beside a stand-in job that says what it got,
# called through a relative symlink on the PATH.
mkdir -p copy/tools/job bin
cp "$script" copy/corvantis
cat >copy/tools/job/resize.py <<'PY'
import os, sys
for arg in sys.argv[1:]:
    print("arg=" + arg)
print("python=" + sys.executable)
for name in ("CORVANTIS_PROGRAM", "CORVANTIS_HOME", "CORVANTIS_BUILD"):
    print(name + "=" + os.environ.get(name, "(unset)"))
sys.exit(7)
PY
ln -s ../copy/corvantis bin/cv-copy
got=$(PATH="$work/bin:$PATH" cv-copy resize 'a b.png' '$(touch pwned)' --size=1x1 '' -y); rc=$?
expect_eq status 7 "$rc"
python=python3
[ ! -x /usr/bin/python3 ] || python=/usr/bin/python3
expect_eq "what the job got" "arg=a b.png
arg=\$(touch pwned)
arg=--size=1x1
arg=
arg=-y
python=$python
CORVANTIS_PROGRAM=$work/bin/cv-copy
CORVANTIS_HOME=$(readlink -f copy)
CORVANTIS_BUILD=$root" "$got"
[ ! -e pwned ] || fail "an argument was evaluated"

start HostReadyPrintsWhereTheHostIs
out=$("$script" host-ready --arch "$arch" 2>err.txt); rc=$?
expect_eq status 0 "$rc"
expect_eq lines "wine_run=$project/cmake/wine-run.sh
prefix=$root/wine
host=$root/$preset/bin/corvantis-host.exe
dll=$root/$preset/bin/corvantis.dll" "$out"
[ -x "$project/cmake/wine-run.sh" ] && [ -f "$root/wine/system.reg" ] &&
  [ -f "$root/$preset/bin/corvantis-host.exe" ] && [ -f "$root/$preset/bin/corvantis.dll" ] ||
  fail "a path it printed does not exist"
# Current: no build tool, no package tool, no message, the same four lines.
mkdir build-stubs
cp stubs/{cmake,ninja,apt-get,sudo,dpkg-query} build-stubs/
again=$(PATH="$work/build-stubs:$PATH" "$script" host-ready --arch "$arch" 2>err.txt); rc=$?
expect_eq "current status" 0 "$rc"
expect_eq "current lines" "$out" "$again"
expect_eq "current messages" "" "$(cat err.txt)"
expect_eq "programs started when current" "" "$(stub_calls)"

start HostReadyRegistersUnlessToldNot
stamp=$root/wine.registered-$preset
rm -f "$stamp"
out=$("$script" host-ready --no-register --arch "$arch" 2>&1 >/dev/null); rc=$?
expect_eq "--no-register status" 0 "$rc"
[ ! -e "$stamp" ] || fail "--no-register registered the DLL"
out=$("$script" host-ready --arch="$arch" 2>&1 >/dev/null); rc=$?
expect_eq "status" 0 "$rc"
dll_win="Z:${root//\//\\}\\$preset\\bin\\corvantis.dll"
expect_eq "registered DLL" "$dll_win" "$(cat "$stamp" 2>/dev/null)"

start HostReadyFailureIsOneLineInWords
# A CMake that fails, and a build root that cannot be made.
mkdir -p broken
printf '#!/bin/sh\necho "cmake: cannot" >&2\nexit 97\n' >broken/cmake
chmod +x broken/cmake
while IFS='|' read -r build_root message; do
  out=$(CORVANTIS_BUILD=$build_root PATH="$work/broken:$PATH" \
          "$script" host-ready --arch "$arch" 2>err.txt); rc=$?
  expect_eq "status in $build_root" 1 "$rc"
  expect_eq "standard output in $build_root" "" "$out"
  case "$(tail -n 1 err.txt)" in "$message"*) ;; *) fail "$build_root: last line: $(cat err.txt)" ;; esac
done <<TABLE
$work/broken/root|corvantis: CMake could not configure the $preset build in $work/broken/root/$preset
/dev/null/root|corvantis: the $preset host is not ready
TABLE

start SymlinkOnThePathFindsTheProject
mkdir -p links
ln -s "$script" links/corvantis-link
ln -s ../links/corvantis-link bin/cv
out=$(PATH="$work/bin:$PATH" cv host-ready --arch "$arch" --no-register 2>err.txt); rc=$?
expect_eq status 0 "$rc"
expect_in "host-ready through a symlink" "wine_run=$project/cmake/wine-run.sh" "$out"
ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48 -frames:v 1 -pix_fmt bgr24 in.bmp || fail "no picture"
PATH="$work/bin:$PATH" cv resize in.bmp linked.bmp --size 8x6 --arch "$arch" 2>err.txt; rc=$?
expect_eq "resize status" 0 "$rc"
[ -s linked.bmp ] || fail "resize through a symlink wrote nothing: $(cat err.txt)"

start ConcurrentRunsOnAStaleBuildAllSucceed
# One source looks changed and the registration is gone: two host-ready
# runs and two resizes find a stale build at once.
touch -r "$source_file" saved-time
touch "$source_file"
rm -f "$stamp"
for i in 1 2; do
  "$script" host-ready --arch "$arch" >"ready$i.out" 2>"ready$i.err" &
  "$script" resize in.bmp "race$i.bmp" --size 8x6 --arch "$arch" 2>"race$i.err" &
done
statuses=()
for job in $(jobs -p); do wait "$job"; statuses+=("$?"); done
touch -r saved-time "$source_file"
rm -f saved-time
expect_eq statuses "0 0 0 0" "${statuses[*]}"
for i in 1 2; do
  expect_eq "host-ready $i" "$("$script" host-ready --arch "$arch" 2>/dev/null)" "$(cat "ready$i.out")"
  [ -s "race$i.bmp" ] || fail "resize $i wrote nothing: $(cat "race$i.err")"
done
expect_eq "registered DLL" "$dll_win" "$(cat "$stamp" 2>/dev/null)"

start ATreeOfAnotherSourceIsConfiguredAfreshAndKeepsItsFiles
# The fuzz target's tree as its former project of its own left it: CMake
# refuses a cache made from another source, so configure drops the cache
# and keeps the rest (the long run's corpus); a second run, on a cache of
# this source, keeps its cache.
old_root=$work/old-root
mkdir -p "$old_root/fuzz/CMakeFiles" "$old_root/fuzz/corpus-stress"
printf 'CMAKE_HOME_DIRECTORY:INTERNAL=%s\n' "$project/tests/hardening/core_fuzz" >"$old_root/fuzz/CMakeCache.txt"
echo kept >"$old_root/fuzz/corpus-stress/input"
while IFS='|' read -r run afresh; do
  (CORVANTIS_BUILD=$old_root && source "$project/dev/common.sh" && configure fuzz) 2>err.txt; rc=$?
  expect_eq "$run status" 0 "$rc"
  if [ "$afresh" = yes ]; then
    expect_in "$run messages" "afresh (its cache is of another source)" "$(cat err.txt)"
  else
    expect_eq "$run messages" "" "$(cat err.txt)"
  fi
  expect_eq "$run cache's source" "CMAKE_HOME_DIRECTORY:INTERNAL=$project" \
            "$(grep '^CMAKE_HOME_DIRECTORY:' "$old_root/fuzz/CMakeCache.txt" 2>/dev/null)"
  expect_eq "$run corpus" kept "$(cat "$old_root/fuzz/corpus-stress/input" 2>/dev/null)"
done <<TABLE
first|yes
second|no
TABLE

write_report Launcher "$report"
