# The host program and the DLL of one bitness: build when stale, register in the prefix, start the Wine session, run.
# Sourced after common.sh, never run.

# Where the host and the filter live: the 32-bit product unless set_arch x64
# picks the 64-bit build. Everything else reads these variables.
host_paths() {
  host_dir=$root/$host_preset
  filter_dll=$host_dir/bin/corvantis.dll
  host_exe=$host_dir/bin/corvantis-host.exe
  # Touched after every successful build of the host and the filter
  # (build_all touches that of every Windows preset).
  host_stamp=$host_dir/.host-built
  # What was registered last: the DLL's Windows path, in a file beside the
  # prefix that is newer than the DLL it names.
  registration_stamp=$wine_prefix.registered-$host_preset
}
host_preset=win32
host_paths

set_arch() {  # x86|x64; false for anything else
  case "$1" in
    x86) host_preset=win32 ;;
    x64) host_preset=win64 ;;
    *) return 1 ;;
  esac
  host_paths
}

# When the arguments start with --arch VALUE or --arch=VALUE, picks that
# build and sets arch_taken to the number of arguments used; a value other
# than x86 or x64 is a usage error.
arch_option() {  # usage-line arguments...
  local line=$1 value; shift
  case "${1:-}" in
    --arch)
      [ $# -gt 1 ] || usage_fail "$line" "option --arch needs a value (x86 or x64)"
      value=$2 arch_taken=2 ;;
    --arch=*) value=${1#*=} arch_taken=1 ;;
    *) return 1 ;;
  esac
  set_arch "$value" || usage_fail "$line" "unknown --arch '$value' (x86 or x64)"
}

# The regsvr32 of a build's bitness, as a 64-bit Windows has them.
regsvr32_of() {  # preset
  case "$1" in
    win64) echo 'C:\windows\system32\regsvr32.exe' ;;
    *) echo 'C:\windows\syswow64\regsvr32.exe' ;;
  esac
}

# The class the filter registers, as the prefix's registry file writes it.
filter_clsid=$(awk '/uuid\(/ { id = $0 } /^ *coclass / { sub(/.*uuid\(/, "", id); sub(/\).*/, "", id); print "{" toupper(id) "}"; exit }' "$here/include/corvantis/corvantis.idl")

# True when the DLL and the host exist and no file they are built from has
# changed since they were last built: a few file tests, no CMake, no ninja.
# The user's job in tools/job (and the byte code Python leaves there) is no
# part of them.
host_is_current() {
  local changed
  [ -f "$host_stamp" ] && [ -f "$filter_dll" ] && [ -f "$host_exe" ] || return 1
  [ ! "$filter_dll" -nt "$host_stamp" ] && [ ! "$host_exe" -nt "$host_stamp" ] || return 1
  changed=$(find "$here/CMakeLists.txt" "$here/CMakePresets.json" "$here/cmake" "$here/core" \
                 "$here/framework" "$here/filter" "$here/backends" "$here/module" "$here/tools" \
                 "$here/include" -path "$here/tools/job" -prune -o -newer "$host_stamp" -print -quit 2>/dev/null)
  [ -z "$changed" ]
}

# Builds the DLL and the host program (one preset, only those two targets)
# unless they are current, keeping standard output free for a raw video
# stream. Silent when there is nothing to build; packages are looked at only
# when there is.
build_host() {
  host_is_current && return 0
  build_lock
  host_is_current && return 0
  setup_packages >&2
  configure "$host_preset" >&2
  say "Building the filter and the host program ($host_preset)"
  cmake --build "$host_dir" -j "$(job_count)" --target corvantis corvantis-host >&2 ||
    die "the filter and the host program ($host_preset) did not build"
  touch "$host_stamp"
}

# Where the registry file of a 64-bit prefix keeps the classes of a build's
# bitness: 32-bit servers live in the WoW64 view.
classes_key_of() {  # preset
  case "$1" in
    win64) echo 'Software\\Classes\\CLSID' ;;
    *) echo 'Software\\Classes\\Wow6432Node\\CLSID' ;;
  esac
}

# True when the prefix's registry file names our DLL as the filter's server.
registry_names_filter() {  # windows-path-of-dll
  local reg=$wine_prefix/system.reg
  [ -f "$reg" ] || return 1
  # The registry file doubles every backslash. ENVIRON keeps them as given.
  key="[$(classes_key_of "$host_preset")\\\\$filter_clsid\\\\InprocServer32]" \
  want="@=\"${1//\\/\\\\}\"" awk '
    index($0, ENVIRON["key"]) == 1 { inside = 1; next }
    /^\[/ { inside = 0 }
    inside && $0 == ENVIRON["want"] { found = 1; exit }
    END { exit !found }' "$reg"
}

# True when the stamp says this very DLL is registered and the registry has
# not changed since (the tests register and unregister in the same prefix;
# the registry file is then newer, and is read to see what it holds).
registration_is_current() {
  local win line="" reg=$wine_prefix/system.reg
  [ -f "$registration_stamp" ] && [ ! "$filter_dll" -nt "$registration_stamp" ] || return 1
  win_path win "$filter_dll"
  read -r line <"$registration_stamp" || true
  [ "$line" = "$win" ] || return 1
  [ "$reg" -nt "$registration_stamp" ] || return 0
  registry_names_filter "$win" || return 1
  touch "$registration_stamp"
}

# Registers the DLL in the private Wine prefix with the platform's regsvr32,
# unless it is registered already.
register_filter() {
  registration_is_current && return 0
  build_lock
  registration_is_current && return 0
  make_prefix
  local win
  win_path win "$filter_dll"
  wine_run "$(regsvr32_of "$host_preset")" /s "$win" </dev/null >&2 ||
    die "regsvr32 could not register $filter_dll"
  printf '%s\n' "$win" >"$registration_stamp"
}

# True when the Wine server of our prefix runs: its working folder is named
# after the prefix's device and inode.
wine_server_running() {
  local dev ino pid cwd want
  read -r dev ino < <(stat -c '%D %i' "$wine_prefix" 2>/dev/null) || return 1
  printf -v want 'server-%s-%x' "$dev" "$ino"
  # pidof takes half the time of pgrep, which stays for systems without it.
  for pid in $(pidof wineserver64 wineserver 2>/dev/null ||
               pgrep -x 'wineserver|wineserver64' 2>/dev/null); do
    cwd=$(readlink "/proc/$pid/cwd" 2>/dev/null) || continue
    [ "${cwd##*/}" = "$want" ] && return 0
  done
  return 1
}

# The first Wine program of a session starts the Wine server and its
# services, and they inherit that program's standard handles: a pipe on
# them would stay open, and its reader waiting, until the server exits
# seconds later. So a cold session is started by a program of its own. Its
# server stays a minute after the last program has gone, so that the next
# command finds the session warm (half a second less).
wine_persistence=60
start_wine_session() {
  wine_server_running && return 0
  WINEPREFIX=$wine_prefix wineserver -p"$wine_persistence" </dev/null >/dev/null 2>&1 9>&- || true
  wine_run cmd /c exit </dev/null >/dev/null 2>&1 || true
}

run_host() {
  if [ -p /dev/stdin ] || [ -p /dev/stdout ] || [ -p /dev/stderr ]; then start_wine_session; fi
  CORVANTIS_PROGRAM=$program wine_run "$host_exe" "$@"
}
