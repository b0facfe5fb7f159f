#!/bin/sh
# Import of a 10-minute 48 kHz stereo file into the pool (stereo, 44100 Hz, libsoxr)
# against ffmpeg doing the same conversion with the same library, and against our
# import of the same file mixed to one channel, in one run:
#   ffmpeg -v error -i X -af aresample=44100:resampler=soxr -f f32le -y /dev/null
#   sh bench/import_vs_ffmpeg.sh [build dir] [formats regex]   (default: build, wav)
# Prints ours_s, ffmpeg_s and time_ratio (goal <= 1.2), mono_s and stereo_over_mono per format; the source files
# are generated once in $VANDREL_BENCH_DIR (default /tmp/vandrel-bench-import).
set -e
build=${1:-build}
formats=${2:-wav}
"$build/bench/bench_import" --benchmark_filter="/($formats)/" 2>&1 |
    grep BM_ | sed 's/.*BM_ImportVsFfmpeg\/\([a-z0-9]*\)\/.*cpu_ratio=\([^ ]*\).*ffmpeg_s=\([^ ]*\).*mono_s=\([^ ]*\).*ours_s=\([^ ]*\).*stereo_over_mono=\([^ ]*\).*time_ratio=\([^ ]*\).*/\1: ours_s=\5 ffmpeg_s=\3 time_ratio=\7 cpu_ratio=\2 mono_s=\4 stereo_over_mono=\6/'
