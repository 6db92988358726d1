# What every developer command shares: paths, messages, packages, the build lock, the Wine prefix, the builds.
# Sourced, never run. Sets here (the project), root (the build trees) and
# program (how the user called ./corvantis, for usage texts).

here=${BASH_SOURCE[0]%/*}
[ "$here" != "${BASH_SOURCE[0]}" ] || here=.
here=$(cd -P "$here/.." && pwd)
root=${CORVANTIS_BUILD:-$here/build}
case "$root" in /*) ;; *) root=$PWD/$root ;; esac
# The launcher hands its own name down; the programs we start (the tests'
# hosts above all) keep theirs.
program=${CORVANTIS_PROGRAM:-$0}
export -n CORVANTIS_PROGRAM

# The processor count, asked only by what builds or runs tests.
job_count() { nproc 2>/dev/null || echo 2; }

# die and usage_fail end a run with its reason; said_why says they did.
said_why=""
say() { printf '==> %s\n' "$*" >&2; }
die() { printf 'corvantis: %s\n' "$*" >&2; said_why=1; exit 1; }

# A command's usage error: the reason, the command's usage line, status 2.
usage_fail() {  # usage-line reason
  said_why=1
  printf '%s: %s\n' "$program" "$2" >&2
  printf 'usage: %s %s\n' "$program" "$1" >&2
  printf 'Run "%s help" for every command.\n' "$program" >&2
  exit 2
}

# For the commands that take no arguments: --help prints their usage and
# ends the run; anything else is a usage error.
no_arguments() {  # usage-line text arguments...
  local line=$1 text=$2; shift 2
  [ $# -gt 0 ] || return 0
  case "$1" in
    -h|--help) printf 'usage: %s %s\n%s\n' "$program" "$line" "$text"; exit 0 ;;
    *) usage_fail "$line" "${line%% *} takes no arguments (got '$1')" ;;
  esac
}

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Debian packages the build, the tests and the user's job need.
packages=(cmake ninja-build g++ g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
          wine wine64 wine32:i386
          googletest libbenchmark-dev libstb-dev clang libclang-rt-14-dev ffmpeg
          python3-pil python3-skimage python3-numpy
          mingw-w64-tools libwine-dev faketime gstreamer1.0-plugins-good gstreamer1.0-plugins-good:i386 python3-av)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Installs the packages of the list given (apt-get), those not there yet.
install_missing() {  # what-they-are package...
  local what=$1 missing=() p; shift
  for p in "$@"; do
    installed "$p" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    say "Installing $what: ${missing[*]}"
    as_root apt-get update -q || die "apt-get could not update its package lists"
    as_root env DEBIAN_FRONTEND=noninteractive \
      apt-get install -y -q --no-install-recommends "${missing[@]}" ||
      die "apt-get could not install ${missing[*]}"
  fi
}

setup_packages() {
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    say "Adding the i386 architecture (for wine32)"
    as_root dpkg --add-architecture i386 || die "dpkg could not add the i386 architecture"
  fi
  install_missing "missing packages" "${packages[@]}"
}

# One build or registration at a time in a build root: an exclusive lock on
# a file there, held on descriptor 9 until build_unlock or the end of the
# run. A run that had to wait checks again whether its work is still to do.
build_locked=""
build_lock() {
  [ -z "$build_locked" ] || return 0
  mkdir -p "$root"
  exec 9>>"$root/.build-lock"
  if ! flock -n 9; then
    say "Waiting for another run's build or registration in $root"
    flock 9
  fi
  build_locked=1
}
build_unlock() {
  [ -n "$build_locked" ] || return 0
  exec 9>&-
  build_locked=""
}

# The one Wine prefix: a 64-bit Windows in which the 64-bit programs run
# natively and the 32-bit ones under WoW64.
wine_prefix=$root/wine

# Runs a Windows program in our prefix. The Wine server it may start lives
# on after it: it gets no copy of the build lock.
wine_run() { "$here/cmake/wine-run.sh" "$wine_prefix" "$@" 9>&-; }

# The Windows builds, 32-bit (the product) first.
windows_presets=(win32 win64)

# Makes the prefix unless it is there (its first start takes a while).
make_prefix() {
  [ ! -f "$wine_prefix/system.reg" ] || return 0
  build_lock
  [ ! -f "$wine_prefix/system.reg" ] || return 0
  say "Initialising the private Wine prefix in $wine_prefix"
  wine_run || die "Wine could not make the prefix $wine_prefix"
}

# The path as Wine opens it, into a variable: Wine maps / to drive Z:.
win_path() {  # variable path
  if [ "$2" = - ]; then printf -v "$1" %s -; return; fi
  local abs=$2
  case "$2" in /*) ;; *) abs=$(realpath -m -- "$2") ;; esac
  case "$2" in */) abs="$abs/" ;; esac
  printf -v "$1" 'Z:%s' "${abs//\//\\}"
}

# Configures a preset's tree, $root/PRESET, with the preset alone. A tree
# whose cache names another source (the fuzz target and the Windows timing
# programs were projects of their own) loses its cache and is configured
# afresh; its other files (the long fuzz run's corpus) stay.
configure() {  # preset
  local tree="$root/$1"
  if [ -f "$tree/CMakeCache.txt" ] &&
     ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$here" "$tree/CMakeCache.txt"; then
    say "Configuring $1 in $tree afresh (its cache is of another source)"
    rm -rf "$tree/CMakeCache.txt" "$tree/CMakeFiles"
  elif [ ! -f "$tree/CMakeCache.txt" ]; then
    say "Configuring $1 in $tree"
  fi
  cmake -S "$here" --preset "$1" -B "$tree" >/dev/null ||
    die "CMake could not configure the $1 build in $tree"
}

# Every preset the tests run, the core's fuzz target (clang) last, under
# the build lock (held on return).
build_all() {
  build_lock
  local preset
  for preset in native "${windows_presets[@]}" fuzz; do
    configure "$preset"
    say "Building $preset"
    cmake --build "$root/$preset" -j "$(job_count)" || die "the $preset build failed"
  done
  for preset in "${windows_presets[@]}"; do touch "$root/$preset/.host-built"; done
}
