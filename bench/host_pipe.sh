#!/usr/bin/env bash
# The host job of ./corvantis bench: a 1080p H.264 clip, decoded by ffmpeg
# to raw BGR24 and resized to 1280x720 (stretch, bilinear) through
# `./corvantis resize - -`, beside ffmpeg's own -vf scale with the same
# decode; and a warm `./corvantis resize a.bmp b.bmp` beside the host .exe
# started directly under Wine. Rounds taken in turn, best of each.
#   host_pipe.sh SCRIPT WINE_RUN PREFIX HOST_EXE WORKDIR
set -euo pipefail
script=$1 wine_run=$2 prefix=$3 host_exe=$4 work=$5
source "${BASH_SOURCE[0]%/*}/shell_bench.sh"
rounds=${CORVANTIS_BENCH_ROUNDS:-5}
frames=120
mkdir -p "$work"
cd "$work"

clip=clip-1080p-$frames.mp4
if [ ! -f "$clip" ]; then
  ffmpeg -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v "$frames" \
    -c:v libx264 -pix_fmt yuv420p -preset fast "$clip"
fi
[ -f a.bmp ] || ffmpeg -v error -y -f lavfi -i "testsrc2=size=640x360" -frames:v 1 -pix_fmt bgr24 a.bmp

decode=(ffmpeg -v error -nostdin -i "$clip" -f rawvideo -pix_fmt bgr24 -)
ffmpeg_scale() {
  ffmpeg -v error -nostdin -i "$clip" -vf scale=1280:720:flags=bilinear \
    -f rawvideo -pix_fmt bgr24 - >/dev/null
}
host_pipe() {
  "${decode[@]}" | "$script" resize - - --input-size 1920x1080 --format bgr24 \
    --size 1280x720 --flag stretch --method bilinear >/dev/null 2>&1
}
# cat's pipe widened as the script widens the host's; the size it got is
# printed when PIPE_SIZE_SAY is set.
pipe_alone() {
  "${decode[@]}" | {
    perl -e 'fcntl(STDIN, 1031, 1 << 20); $ENV{PIPE_SIZE_SAY} and
             printf STDERR "%d KiB\n", (fcntl(STDIN, 1032, 0) // 0) / 1024' || true
    cat
  } >/dev/null
}
# b.bmp is written again and again: the job is told so when it asks.
replace=()
if resize_knows "$script" --overwrite; then replace=(-y); fi
script_start() {
  "$script" resize a.bmp b.bmp --size 320x180 --flag stretch --method bilinear "${replace[@]}"
}
exe_start() {
  "$wine_run" "$prefix" "$host_exe" resize a.bmp b.bmp --size 320x180 --flag stretch \
    --method bilinear
}

# Builds, registers and starts a Wine session first, so that every timed
# run is a warm one.
script_start >/dev/null
exe_start >/dev/null

t_ffmpeg=() t_host=() t_pipe=() t_script=() t_exe=()
for ((round = 0; round < rounds; ++round)); do
  t_ffmpeg+=("$(seconds ffmpeg_scale)")
  t_host+=("$(seconds host_pipe)")
  t_pipe+=("$(seconds pipe_alone)")
done
# The starts back to back, so that each finds the Wine session of the last
# one running, as a user's second command does.
script_start >/dev/null 2>&1
exe_start >/dev/null 2>&1
for ((round = 0; round < 3 * rounds; ++round)); do
  t_script+=("$(seconds script_start)")
  t_exe+=("$(seconds exe_start)")
done
f=$(printf '%s\n' "${t_ffmpeg[@]}" | best)
h=$(printf '%s\n' "${t_host[@]}" | best)
p=$(printf '%s\n' "${t_pipe[@]}" | best)
s=$(printf '%s\n' "${t_script[@]}" | best)
e=$(printf '%s\n' "${t_exe[@]}" | best)

# One profiled run: where the host's time per frame goes.
profile=$("${decode[@]}" | CORVANTIS_PROFILE=1 "$script" resize - - --input-size 1920x1080 \
  --format bgr24 --size 1280x720 --flag stretch --method bilinear 2>&1 >/dev/null |
  tr -d '\r' | grep '^profile:' || true)
cat_pipe=$(PIPE_SIZE_SAY=1 pipe_alone 2>&1)

echo
echo "host: 1920x1080 H.264, $frames frames to 1280x720 (stretch, bilinear), best of $rounds rounds"
awk -v n="$frames" -v f="$f" -v h="$h" -v p="$p" 'BEGIN {
  printf "  %-52s %7.1f fps\n", "ffmpeg -vf scale=1280:720:flags=bilinear", n / f
  printf "  %-52s %7.1f fps\n", "ffmpeg decode | ./corvantis resize - - (the host)", n / h
  printf "  %-52s %7.1f fps\n", "ffmpeg decode | cat (the pipe alone, for reference)", n / p
}'
# The profile says how big the host's pipes were (the script widens them;
# the system refuses when the user's pipes already hold more than
# fs.pipe-user-pages-soft) and how much each read of a frame brought.
[ -z "$profile" ] || sed 's/^/  /' <<<"$profile"
echo "  cat's input pipe: $cat_pipe"
awk -v f="$f" -v h="$h" 'BEGIN { printf "ratio host-pipe %.2f\n", f / h }'
awk -v f="$f" -v p="$p" 'BEGIN { printf "  (the pipe alone reaches %.2f of ffmpeg: the bound for any program behind a pipe)\n", f / p }'
echo "warm start on one 640x360 picture (time ratio, target <= 1.3)"
awk -v s="$s" -v e="$e" 'BEGIN {
  printf "  %-52s %7.0f ms\n", "./corvantis resize a.bmp b.bmp", s * 1000
  printf "  %-52s %7.0f ms\n", "corvantis-host.exe under Wine, started directly", e * 1000
  printf "ratio host-start %.2f\n", s / e
}'
