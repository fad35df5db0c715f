#!/bin/sh
# Imaging with the answer: korvel-import --each of multi-tau pixels (lags
# from 1 us, 142 lags, two species and a triplet term:
# bench/make_multitau_pixels.py), then korvel-batch --classic (every pixel's
# answer, no report); and a camera-like stack (lags from 1 ms,
# bench/make_imaging_sample.py) imported and run the same way. Prints the
# wall time of each step with the load average before it, the projection of
# the multi-tau figures to 65,536 pixels, and of both to 15 workers from
# the core-seconds a pixel took (t x jobs / pixels: linear in the workers,
# which the machine's other load and its shared caches bound), and the
# bytes a pixel directory holds. bench/README.md has the figures.
# Usage: bench/imaging_answer.sh [BUILD]    (default build)
# Environment: MT_SIDE=n multi-tau pixels a side (default 64: 4096 pixels;
#              256 is the full 65,536), CAM_SIDE=n camera pixels a side
#              (default 128), JOBS=n (default: the online cores), BENCH_KEEP=1
#              keeps the scratch trees (their path is printed).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in /*) ;; *) build=$root/$build ;; esac
mt=${MT_SIDE:-64}
cam=${CAM_SIDE:-128}
jobs=${JOBS:-$(nproc)}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
scratch=$(mktemp -d)
if [ -n "$BENCH_KEEP" ]; then echo "scratch: $scratch"; else trap 'rm -rf "$scratch"' EXIT; fi
cd "$scratch"

load() { cut -d' ' -f1-3 /proc/loadavg; }
# seconds COMMAND...: wall time, the command's output to log
seconds() {
  start=$(date +%s.%N)
  "$@" >log 2>&1 || { tail -n 3 log >&2; return 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }'
}
# at15 SECONDS PIXELS TARGET_PIXELS: the time on 15 workers at the rate of -j $jobs
at15() { awk -v t="$1" -v n="$2" -v m="$3" -v j="$jobs" 'BEGIN { printf "%.0f", t * j / n * m / 15 }'; }
# footprint TREE N: bytes a pixel directory holds, mean and largest
footprint() {
  du -sb "$1"/*/ | awk -v n="$2" '{ s += $1; if ($1 > m) m = $1 } END { printf "%.0f kB a pixel directory (largest %.0f kB)", s / n / 1000, m / 1000 }'
}

echo "cores: $(nproc); -j $jobs; cpu: $(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //')"
n=$((mt * mt))
"$python" "$root/bench/make_multitau_pixels.py" --width "$mt" --height "$mt" --out mt.tsv
l=$(load); t=$(seconds "$build/korvel-import" --each -j "$jobs" --out mt mt.tsv)
echo "load $l: multi-tau $mt x $mt ($n pixels): import --each -j $jobs $t s" \
  "(65,536: $(awk -v t="$t" -v n="$n" 'BEGIN { printf "%.0f", t * 65536 / n }') s at -j $jobs, $(at15 "$t" "$n" 65536) s on 15)"
ti=$t
l=$(load); b=$(seconds "$build/korvel-batch" -j "$jobs" --classic mt)
echo "load $l: multi-tau: korvel-batch --classic -j $jobs $b s, $(awk -v t="$b" -v n="$n" 'BEGIN { printf "%.1f", n / t }') pixels/s" \
  "(65,536: $(awk -v t="$b" -v n="$n" 'BEGIN { printf "%.0f", t * 65536 / n }') s at -j $jobs, $(at15 "$b" "$n" 65536) s on 15;" \
  "import and batch on 15: $(awk -v a="$(at15 "$ti" "$n" 65536)" -v b="$(at15 "$b" "$n" 65536)" 'BEGIN { printf "%.1f", (a + b) / 60 }') min)"
tail -n 1 log
echo "multi-tau: $(footprint mt "$n")"

n=$((cam * cam))
"$python" "$root/bench/make_imaging_sample.py" --width "$cam" --height "$cam" --sized --out cam.tsv
l=$(load); t=$(seconds "$build/korvel-import" --each -j "$jobs" --out cam cam.tsv)
echo "load $l: camera $cam x $cam ($n pixels, lags from 1 ms): import --each -j $jobs $t s"
l=$(load); b=$(seconds "$build/korvel-batch" -j "$jobs" --classic --map cam)
echo "load $l: camera: korvel-batch --classic --map -j $jobs $b s; import and batch $(awk -v t="$t" -v b="$b" 'BEGIN { printf "%.1f", t + b }') s" \
  "($(at15 "$t" "$n" "$n") + $(at15 "$b" "$n" "$n") s on 15)"
tail -n 2 log
echo "camera: $(footprint cam "$n")"
