#!/usr/bin/env bash
# ./corvantis help: the list of commands.
set -euo pipefail
program=${CORVANTIS_PROGRAM:-./corvantis}
cat <<USAGE
usage: $program COMMAND [ARGUMENTS]

The user's commands:
  resize IN OUT [OPTIONS]
           resize a picture (BMP, PNG, JPEG), a folder of numbered frames, a
           video file (any that ffmpeg reads) or raw frames on standard input
           (-) through the filter; "$program resize --help" lists every
           option, method and flag and both sets of defaults.
           --arch x64 runs the 64-bit DLL and host (default: x86, 32-bit).
  demo [--arch x86|x64]
           build, register the filter, run a test picture through a real
           DirectShow graph with every method under every flag; writes a
           contact sheet PNG and prints milliseconds per frame

The developer's commands (in dev/):
  test     install what is missing, build every target, run every test
           (native under ASan/UBSan, 32-bit and 64-bit under Wine)
  build    build the native, win32 and win64 presets
  stress   the long hardening runs: a million fuzzed inputs under Wine and
           the core's libFuzzer target, a ten-minute soak in the graph,
           the lifetime loop (the test command runs short versions)
  bench    install libyuv, swscale, OpenCV and zimg if missing, time our
           scalers beside them and memcpy (one table, then \`ratio JOB R1 R2
           R3 R4\` per job), the resampling filters beside the libraries with
           the same filters (\`ratio JOB R1 R2 R3 R4 vs PEERS\`), then the
           32-bit and 64-bit builds under Wine against the native one, each
           job against its memory roof (\`ratio JOB-roof R1 R2 R3 R4\`, and
           \`ratio wine-roof JOB R1 R2 R3 R4\` for the 32-bit build), the
           DLL in the platform's filter graph against Transform alone
           (\`ratio graph-rgb24 R1 R3\`, \`ratio graph-rgb32 R1 R3\`, the
           same with the type on every sample, \`ratio graph-typed-...\`,
           on one thread, \`ratio graph-threads-rgb32 R1 R4\` on T threads,
           and the fixed cost per frame, both Windows builds), then the
           host beside ffmpeg: a raw 1080p pipe (\`ratio host-pipe R\`), the
           warm start (\`ratio host-start R\`) and a 1080p H.264 clip with
           AAC audio to 720p (\`ratio host-video R\`)
  bench graph
           only the filter graph job (about half a minute)
  bench host
           only the host jobs (host-pipe, host-start, host-video)
  dist     build both DLLs and write the Windows package,
           build/dist/corvantis-VERSION-windows.zip (prints its path)
  setup    install the Debian packages the build needs
  host-ready [--arch x86|x64] [--no-register]
           what resize runs first: build the host and the DLL if stale,
           register the DLL, start the Wine session; prints wine_run=,
           prefix=, host= and dll= lines
  help     this text;  --version  the version

Every command takes --help for its own usage. Usage errors exit with 2.
CORVANTIS_BUILD=DIR puts the build trees (and the Wine prefix) in DIR
instead of ./build.
USAGE
