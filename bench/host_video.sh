#!/usr/bin/env bash
# The video job of ./corvantis bench: ./corvantis resize on a 1080p H.264 clip with AAC audio beside ffmpeg's scale, same encoder.
# Both encode with libx264 at the same preset and CRF to yuv420p and copy
# the audio; rounds taken in turn, best of each; ratio = ffmpeg's time over
# ours.
#   host_video.sh SCRIPT WORKDIR
set -euo pipefail
script=$1 work=$2
source "${BASH_SOURCE[0]%/*}/shell_bench.sh"
rounds=${CORVANTIS_BENCH_ROUNDS:-3}
frames=300 preset=medium crf=23
mkdir -p "$work"
cd "$work"

clip=clip-1080p-$frames-aac.mp4
if [ ! -f "$clip" ]; then
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=30" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000" -frames:v "$frames" -t 10 \
    -c:v libx264 -pix_fmt yuv420p -preset fast -c:a aac -shortest "$clip"
fi

# Each run starts with its output gone.
baseline() {
  rm -f ffmpeg-720p.mp4
  ffmpeg -v error -nostdin -y -i "$clip" -vf scale=1280:720:flags=bilinear -c:a copy \
    -c:v libx264 -preset "$preset" -crf "$crf" -pix_fmt yuv420p ffmpeg-720p.mp4
}
# The job's encoder settings where it takes them; without them it encodes
# with ffmpeg's defaults for .mp4, which are these.
ours=(resize "$clip" ours-720p.mp4 --size 1280x720 --flag stretch --method linear)
if resize_knows "$script" --overwrite; then ours+=(-y); fi
if resize_knows "$script" --crf; then
  ours+=(--video-codec libx264 --preset "$preset" --crf "$crf")
fi
job() { rm -f ours-720p.mp4; "$script" "${ours[@]}"; }

# One run of each first, untimed: what ours wrote must be what was asked.
baseline
if ! err=$(job 2>&1 </dev/null); then
  printf '%s\n' "$err" >&2
  echo "host-video: ./corvantis resize failed on the clip" >&2
  exit 1
fi
got=$(ffprobe -v error -count_packets -show_entries stream=codec_type,width,height,nb_read_packets \
        -of csv=p=0 ours-720p.mp4 | sort | tr '\n' ' ')
want=$(ffprobe -v error -count_packets -show_entries stream=codec_type,width,height,nb_read_packets \
        -of csv=p=0 ffmpeg-720p.mp4 | sort | tr '\n' ' ')
if [ "$got" != "$want" ]; then
  echo "host-video: ours wrote streams '$got', ffmpeg '$want'" >&2
  exit 1
fi

t_base=() t_ours=()
for ((round = 0; round < rounds; ++round)); do
  t_base+=("$(seconds baseline)")
  t_ours+=("$(seconds job)")
done
b=$(printf '%s\n' "${t_base[@]}" | best)
o=$(printf '%s\n' "${t_ours[@]}" | best)

echo
echo "host video: 1920x1080 H.264 with AAC, $frames frames to 1280x720 (stretch; linear, ffmpeg bilinear),"
echo "  libx264 -preset $preset -crf $crf yuv420p, audio copied, best of $rounds rounds (target >= 0.75)"
awk -v b="$b" -v o="$o" 'BEGIN {
  printf "  %-52s %7.2f s\n", "ffmpeg -vf scale=1280:720:flags=bilinear -c:a copy", b
  printf "  %-52s %7.2f s\n", "./corvantis resize IN.mp4 OUT.mp4", o
  printf "ratio host-video %.2f\n", b / o
}'
