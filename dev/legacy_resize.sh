#!/usr/bin/env bash
# ./corvantis resize until the Python job is in place: pictures, folders and raw streams to the host, videos through ffmpeg.
set -euo pipefail
source "${BASH_SOURCE[0]%/*}/common.sh"
source "${BASH_SOURCE[0]%/*}/host.sh"

# A pipe of the default 64 KiB makes a reader under Wine wake for every
# 64 KiB of a frame; widen the pipes on the standard handles to the most
# the system allows (no error if it refuses).
widen_pipes() {
  local size=1048576
  if [ -p /dev/stdin ] || [ -p /dev/stdout ]; then
    read -r size </proc/sys/fs/pipe-max-size 2>/dev/null || true
    [ "$size" -le 4194304 ] || size=4194304
    # The size goes as a number: perl passes a string to fcntl as a pointer.
    # With CORVANTIS_PROFILE set, it says what the pipes hold now.
    perl -e '
      my @said;
      for (["input", *STDIN], ["output", *STDOUT]) {
        my ($name, $fh) = @$_;
        next unless -p $fh;
        fcntl($fh, 1031, $ARGV[0] + 0);
        push @said, sprintf("%s %d KiB", $name, (fcntl($fh, 1032, 0) // 0) / 1024);
      }
      print STDERR "profile: pipes: @{[join q(, ), @said]}\n" if $ENV{CORVANTIS_PROFILE};
    ' "$size" || true
  fi
}

# The host, with its standard pipes widened.
job_host() {
  widen_pipes
  run_host "$@"
}

# A path as the host under Wine opens it: relative paths as typed (Wine's
# working folder is ours), absolute ones on drive Z:, which Wine maps to /.
# The host shows Z: paths as the Unix paths they are, so every message names
# the user's own path.
host_path() {
  case "$1" in
    -) echo - ;;
    /*) printf 'Z:%s\n' "$1" ;;
    *) printf '%s\n' "$1" ;;
  esac
}

usage_error() {
  printf '%s: %s\n' "$program" "$*" >&2
  printf 'usage: %s resize IN OUT [--size WxH] [--flag NAME|N] [--method NAME|N] ...\n' "$program" >&2
  printf '       %s help\n' "$program" >&2
  exit 2
}

is_picture() {
  case "${1,,}" in *.bmp|*.png|*.jpg|*.jpeg) return 0 ;; esac
  return 1
}

# A video file: an existing file that is not a picture, and not a stream.
is_video_in() {
  [ "$1" != - ] && [ -f "$1" ] && ! is_picture "$1"
}

cmd_resize() {
  local args=(resize) positional=() arg name value size="" has_raw=""
  while [ $# -gt 0 ]; do
    arg=$1; shift
    case "$arg" in
      -h|--help) args+=(--help) ;;
      --size|--flag|--method|--input-size|--format|--dll)
        [ $# -gt 0 ] || usage_error "option $arg needs a value"
        name=$arg value=$1; shift
        [ "$name" = --dll ] && value=$(host_path "$value")
        [ "$name" = --size ] && size=$value
        case "$name" in --input-size|--format) has_raw=1 ;; esac
        args+=("$name" "$value") ;;
      --arch=*) set_arch "${arg#*=}" || usage_error "unknown --arch '${arg#*=}' (x86 or x64)" ;;
      --*=*)
        name=${arg%%=*} value=${arg#*=}
        [ "$name" = --dll ] && value=$(host_path "$value")
        [ "$name" = --size ] && size=$value
        case "$name" in --input-size|--format) has_raw=1 ;; esac
        args+=("$name=$value") ;;
      --arch)
        [ $# -gt 0 ] || usage_error "option --arch needs a value (x86 or x64)"
        set_arch "$1" || usage_error "unknown --arch '$1' (x86 or x64)"; shift ;;
      --*) args+=("$arg") ;;
      *) positional+=("$arg") ;;
    esac
  done
  if [ ${#positional[@]} -eq 2 ] && is_video_in "${positional[0]}"; then
    [ -z "$has_raw" ] || usage_error "--input-size and --format are for raw streams; a video file brings its own"
    resize_video "${positional[0]}" "${positional[1]}" "$size" "${args[@]:1}"
    return
  fi
  for arg in "${positional[@]}"; do
    case "$arg" in /*) args+=("Z:$arg") ;; *) args+=("$arg") ;; esac  # as host_path
  done
  build_host
  uses_dll "${args[@]}" || register_filter
  build_unlock
  job_host "${args[@]}"
}

# True when the host is told to load the filter from a DLL: then nothing
# needs to be registered.
uses_dll() {
  local arg
  for arg in "$@"; do
    case "$arg" in --dll|--dll=*) return 0 ;; esac
  done
  return 1
}

# The first video stream of a file: "WIDTH HEIGHT RATE" (RATE as ffmpeg
# writes it, e.g. 30000/1001).
probe_video() {
  ffprobe -v error -select_streams v:0 -show_entries stream=width,height,r_frame_rate \
    -of csv=p=0 "$1" 2>/dev/null | head -n 1 | tr ',' ' '
}

# IN.mp4 to OUT.mkv (any container and codec Debian's ffmpeg reads and
# writes): ffmpeg decodes to raw BGR24 frames, the host resizes them, ffmpeg
# encodes them at the input's frame rate and copies the audio.
resize_video() {  # IN OUT SIZE HOST-OPTIONS...
  local in=$1 out=$2 size=$3; shift 3
  command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null ||
    die "resizing video needs ffmpeg: run ./corvantis setup"
  local probed width height rate
  probed=$(probe_video "$in")
  read -r width height rate <<<"$probed"
  [ -n "${width:-}" ] && [ -n "${rate:-}" ] && [ "$rate" != 0/0 ] ||
    die "'$in' holds no video stream that ffmpeg can read"
  [ -n "$size" ] || size=300x200  # the filter's own default
  local out_width=${size%%x*} out_height=${size#*x}
  case "$out" in
    -) ;;
    */) usage_error "a video goes to a video file or to - (raw frames), not to the folder '$out'" ;;
    *) if [ -d "$out" ] || is_picture "$out"; then
         usage_error "a video goes to a video file or to - (raw frames), not to '$out'"
       fi ;;
  esac
  build_host
  uses_dll "$@" || register_filter
  build_unlock
  local host=(resize - - --input-size "${width}x${height}" --format bgr24 "$@")
  local decode=(ffmpeg -v error -nostdin -i "$in" -map 0:v:0 -fps_mode passthrough
                -f rawvideo -pix_fmt bgr24 -)
  # ffmpeg's own messages are shown when ffmpeg is the one that failed; when
  # the host stops first they would only say that the pipe broke.
  video_logs=$(mktemp -d) video_partial=""
  trap 'rm -rf -- "$video_logs"; [ -z "$video_partial" ] || rm -f -- "$video_partial"' EXIT
  local logs=$video_logs
  local statuses
  if [ "$out" = - ]; then
    "${decode[@]}" 2>"$logs/decode" | job_host "${host[@]}" && statuses="0 0" ||
      statuses="${PIPESTATUS[*]}"
  else
    # The common players want 4:2:0; it needs even sizes.
    local pixels=()
    if [ $((out_width % 2)) -eq 0 ] && [ $((out_height % 2)) -eq 0 ]; then
      pixels=(-pix_fmt yuv420p)
    fi
    local dir base
    dir=$(dirname -- "$out") base=$(basename -- "$out")
    [ -d "$dir" ] || die "cannot write '$out': the folder '$dir' does not exist"
    video_partial="$dir/.$base.partial.${base##*.}"
    "${decode[@]}" 2>"$logs/decode" | job_host "${host[@]}" |
      ffmpeg -v error -nostdin -y -f rawvideo -pix_fmt bgr24 -s "${out_width}x${out_height}" \
        -r "$rate" -i - -i "$in" -map 0:v:0 -map '1:a?' -c:a copy "${pixels[@]}" \
        "$video_partial" 2>"$logs/encode" && statuses="0 0 0" || statuses="${PIPESTATUS[*]}"
  fi
  local decoded hosted encoded
  read -r decoded hosted encoded <<<"$statuses"
  if [ "$hosted" -ne 0 ]; then exit "$hosted"; fi
  if [ "$decoded" -ne 0 ]; then
    cat "$logs/decode" >&2
    die "ffmpeg could not decode '$in'"
  fi
  [ "$out" != - ] || return 0
  if [ "${encoded:-0}" -ne 0 ]; then
    cat "$logs/encode" >&2
    die "ffmpeg could not write '$out'"
  fi
  mv -f -- "$video_partial" "$out"
  video_partial=""
}

cmd_resize "$@"
