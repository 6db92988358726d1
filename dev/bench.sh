#!/usr/bin/env bash
# ./corvantis bench: builds the timing programs, then times the scalers, the Wine builds, the filter graph and the host.
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/common.sh"
source "${BASH_SOURCE[0]%/*}/host.sh"
source "${BASH_SOURCE[0]%/*}/bench_tables.sh"

line='bench [graph|host]'

# What the full bench adds: the libraries our scalers are timed against.
bench_packages=(libyuv-dev libswscale-dev libopencv-dev libzimg-dev)

# The timing programs of one Windows build (scaler_timing, graph_timing),
# the project's timing build of that bitness in build/PRESET-bench.
build_windows_timing() {  # preset
  configure "$1-bench"
  say "Building the $1 timing programs"
  cmake --build "$root/$1-bench" -j "$(job_count)" || die "the $1 timing programs did not build"
}

run_windows_timing() {  # preset
  wine_run "$root/$1-bench/bin/scaler_timing.exe" | tr -d '\r'
}

# The timing programs of both Windows builds and the product DLLs that
# graph_timing runs, all built before anything is timed.
build_graph_timings() {
  local preset
  for preset in "${windows_presets[@]}"; do
    build_windows_timing "$preset"
    configure "$preset"
    say "Building the $preset filter DLL"
    cmake --build "$root/$preset" -j "$(job_count)" --target corvantis ||
      die "the $preset filter DLL did not build"
  done
}

# The product DLL of each Windows build in the platform's filter graph
# against the core's Transform alone on the same frames, and the fixed cost
# per frame step by step (bench/graph/graph_timing.cpp).
graph_timings() {
  say "Timing the filter in the platform's filter graph against Transform alone"
  local preset dll
  for preset in "${windows_presets[@]}"; do
    echo
    win_path dll "$root/$preset/bin/corvantis.dll"
    wine_run "$root/$preset-bench/bin/graph_timing.exe" "$dll" | tr -d '\r'
  done
}

# The 32-bit host and DLL, built and registered before anything is timed.
build_host_jobs() {
  build_host
  make_prefix
  register_filter
}

# ./corvantis resize as a user runs it, beside ffmpeg on the same clips.
host_jobs() {
  say "Timing the host on a 1080p clip beside ffmpeg's own scaler"
  "$here/bench/host_pipe.sh" "$here/corvantis" "$here/cmake/wine-run.sh" "$wine_prefix" \
    "$host_exe" "$root/bench-host"
  say "Timing ./corvantis resize on a 1080p H.264 clip with AAC audio beside ffmpeg"
  "$here/bench/host_video.sh" "$here/corvantis" "$root/bench-host"
}

case "${1:-}" in
  "") ;;
  -h|--help)
    cat <<USAGE
usage: $program $line
  with no job, every timing (about ten minutes); graph: only the DLL in the
  platform's filter graph (about half a minute); host: only ./corvantis
  resize beside ffmpeg (ratio host-pipe, host-start and host-video)
USAGE
    exit 0 ;;
  graph|host)
    [ $# -eq 1 ] || usage_fail "$line" "bench $1 takes no arguments"
    build_lock
    setup_packages
    if [ "$1" = graph ]; then build_graph_timings; else build_host_jobs; fi
    make_prefix
    build_unlock
    if [ "$1" = graph ]; then graph_timings; else host_jobs; fi
    exit 0 ;;
  *) usage_fail "$line" "unknown bench job '$1' (graph or host)" ;;
esac

build_lock
setup_packages
install_missing "the libraries to compare with" "${bench_packages[@]}"
configure native  # finds the libraries installed just now
say "Building the native benchmarks"
cmake --build "$root/native" -j "$(job_count)" --target compare_bench resample_compare scaler_timing thread_timing level_timing ||
  die "the native benchmarks did not build"
build_graph_timings
build_host_jobs
build_unlock

say "Timing our scalers beside libyuv, swscale, OpenCV and memcpy (single thread)"
"$root/native/bin/compare_bench" --benchmark_enable_random_interleaving=true

say "Timing our resampling filters beside swscale, zimg, OpenCV and libyuv (single thread)"
"$root/native/bin/resample_compare"

say "Timing our frames on threads beside our one thread, the roof and the threaded peers"
"$root/native/bin/thread_timing"

say "Timing our frames at the AVX-512 level against the AVX2 level (single thread)"
"$root/native/bin/level_timing"

say "Timing our scalers natively and in the 32-bit and 64-bit builds under Wine"
# Three rounds each, taken in turn, and the best of them: on a shared
# machine the load changes between one program's run and the other's.
native="" wine32="" wine64=""
for round in 1 2 3; do
  native+=$("$root/native/bin/scaler_timing" --resample)$'\n'
  wine32+=$(run_windows_timing win32)$'\n'
  wine64+=$(run_windows_timing win64)$'\n'
done
native=$(best_timings <<<"$native")
timing_ratios "32-bit" 1.25 "$native" "$(best_timings <<<"$wine32")"
timing_ratios "64-bit" 1.1 "$native" "$(best_timings <<<"$wine64")"
roof_ratios "$native"
wine_roof_ratios "$native" "$(best_timings <<<"$wine32")"

graph_timings

say "Timing the fixed cost per frame of starting and joining bands under Wine"
for preset in "${windows_presets[@]}"; do
  echo "$preset:"
  wine_run "$root/$preset-bench/bin/sync_timing.exe" | tr -d '\r'
done

host_jobs
