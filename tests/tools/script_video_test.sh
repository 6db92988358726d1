#!/usr/bin/env bash
# ./corvantis resize as a user types it: video files through native ffmpeg
# and the host under Wine, raw streams to a pipe, a file and /dev/null, and
# the script's own usage errors. Writes a JUnit-style report.
#   script_video_test.sh SCRIPT BUILD_ROOT DLL ARCH REPORT
set -uo pipefail
script=$1 root=$2 dll=$3 arch=$4 report=$5
export CORVANTIS_BUILD=$root
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

# The script as a user runs it, with the host of this build's bitness.
corvantis() { local command=$1; shift; "$script" "$command" --arch "$arch" "$@"; }

# shellcheck source=../support/script_cases.sh
source "$(dirname "$0")/../support/script_cases.sh"
probe() {  # file stream entries
  ffprobe -v error -select_streams "$2" -count_packets -show_entries "stream=$3" -of csv=p=0 "$1"
}

# Tiny clips: 12 frames of 64x48 at 30000/1001 with AAC audio, and one
# without audio.
ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:rate=30000/1001 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -frames:v 12 -t 0.4 \
  -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest clip.mp4 || exit 1
ffmpeg -v error -y -f lavfi -i testsrc2=size=50x30:rate=12 -frames:v 7 -c:v ffv1 mute.mkv || exit 1

start VideoRoundTripKeepsFramesRateSizeAndAudio
err=$(corvantis resize clip.mp4 out.mkv --size 32x24 --flag letterbox --method bilinear \
        --dll "$dll" 2>&1 >/dev/null); rc=$?
expect_eq status 0 "$rc"
expect_eq video "32,24,30000/1001,12" "$(probe out.mkv v:0 width,height,r_frame_rate,nb_read_packets)"
expect_eq audio "$(probe clip.mp4 a:0 codec_name,sample_rate,nb_read_packets)" \
  "$(probe out.mkv a:0 codec_name,sample_rate,nb_read_packets)"
case "$err" in *"12 frames in "*" fps"*) ;; *) fail "no summary line in: $err" ;; esac
[ ! -e .out.mkv.partial.mkv ] || fail "the partial file was left"

start VideoWithoutAudioToAnotherContainer
corvantis resize mute.mkv "with space.mp4" --size=20x12 --flag=stretch --method=nearest \
  --dll="$dll" 2>/dev/null; rc=$?
expect_eq status 0 "$rc"
expect_eq video "20,12,12/1,7" "$(probe "with space.mp4" v:0 width,height,r_frame_rate,nb_read_packets)"
expect_eq audio "" "$(probe "with space.mp4" a 'codec_name')"

start RawStreamGivesTheSameBytesToAPipeAFileAndDevNull
ffmpeg -v error -i clip.mp4 -f rawvideo -pix_fmt bgr24 - >frames.raw
raw=(resize - - --input-size 64x48 --format bgr24 --size 40x30 --flag fill --method bilinear
     --dll "$dll")
corvantis "${raw[@]}" <frames.raw 2>/dev/null | cat >piped.raw; expect_eq "pipe status" 0 "$?"
corvantis "${raw[@]}" <frames.raw >file.raw 2>/dev/null; expect_eq "file status" 0 "$?"
err=$(cat frames.raw | corvantis "${raw[@]}" 2>&1 >/dev/null); expect_eq "null status" 0 "$?"
expect_eq "piped bytes" $((40 * 30 * 3 * 12)) "$(stat -c %s piped.raw)"
cmp -s piped.raw file.raw || fail "the file's bytes differ from the pipe's"
case "$err" in *"12 frames in "*) ;; *) fail "no summary line for /dev/null: $err" ;; esac

start RawStreamPipesAreWidened
# Checked only where the system lets a pipe grow past 64 KiB at all.
if echo | perl -e 'fcntl(STDIN, 1031, 1 << 20) or exit 1' 2>/dev/null; then
  { cat frames.raw | CORVANTIS_PROFILE=1 corvantis "${raw[@]}" 2>err.txt | cat >/dev/null; }
  expect_eq "profiled status" 0 "$?"
  err=$(tr -d '\r' <err.txt)
  case "$err" in
    *"profile: pipes: input 64 KiB"*|*"output 64 KiB"*) fail "a pipe left at 64 KiB: $err" ;;
    *"profile: pipes: input "*" KiB, output "*" KiB"*) ;;
    *) fail "no pipe sizes in: $err" ;;
  esac
  case "$err" in *"profile: input read in "*" calls, "*" KiB a call"*) ;;
    *) fail "no read figures in: $err" ;; esac
fi

start UsageErrorsExitWithTwoAndSayWhy
mkdir -p folder
while IFS='|' read -r args message usage; do
  read -r -a argv <<<"$args"
  out=$(corvantis "${argv[@]}" 2>&1 >/dev/null); rc=$?
  expect_eq "status of $args" 2 "$rc"
  case "$out" in *"$message"*) ;; *) fail "$args: expected '$message' in: $out" ;; esac
  case "$out" in *"Z:"*|*".tmp"*) fail "$args: a Wine path or a temporary file in: $out" ;; esac
  if [ "$usage" = usage ]; then
    case "$out" in *"usage: $script resize"*) ;; *) fail "$args: no usage in: $out" ;; esac
  fi
  case "$out" in *"Broken pipe"*) fail "$args: ffmpeg's noise in: $out" ;; esac
done <<TABLE
resize clip.mp4 out.mp4 --size|option --size needs a value|usage
resize clip.mp4 out.mp4 --input-size 64x48 --dll $dll|a video file brings its own|usage
resize clip.mp4 folder --dll $dll|a video goes to a video file or to -|usage
resize clip.mp4 still.png --dll $dll|a video goes to a video file or to -|usage
resize clip.mp4 out.mp4 --method cubic --dll $dll|bad --method 'cubic'|usage
resize clip.mp4 out.mp4 --method 99 --dll $dll|the filter does not offer scaling method 99|
resize - - --size 8x8 --dll $dll|needs --input-size WxH and --format bgr24 or bgra|usage
TABLE

start MessagesNameTheUsersOwnPaths
out=$(corvantis resize missing.png out.png --dll "$dll" 2>&1); rc=$?
expect_eq status 1 "$rc"
case "$out" in *"cannot open 'missing.png' (no such file or folder)"*) ;; *) fail "got: $out" ;; esac
out=$(corvantis resize "$work/missing.png" out.png --dll "$dll" 2>&1)
case "$out" in *"cannot open '$work/missing.png'"*) ;; *) fail "got: $out" ;; esac

write_report ScriptVideo "$report"
