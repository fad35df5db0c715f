#!/bin/sh
# Throughput of korvel-batch on the 32 x 32 synthetic imaging sample
# (1024 curves, bench/make_imaging_sample.py): korvel-import --each, then
# korvel-batch --force at 1, 2, 4 and all cores, and the driver's memory for
# 10^4 directories. bench/README.md says what the figures mean.
# Usage: bench/batch_throughput.sh [BUILD]    (default build)
# Environment: BENCH_SIDE=n (default 32), BENCH_DIRS=n (default 10000),
#   BENCH_OPTS="..." options for korvel-batch and its runs (e.g. --classic),
#   BENCH_JOBS="1 4 15" the -j values (default 1 2 4 and all cores).
# With perf installed, each batch also runs under perf stat: CPU time, page
# faults and context switches per run (the runs and the driver together).
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build}
case $build in
  /*) dir=$build ;;
  *) dir=$root/$build ;;
esac
side=${BENCH_SIDE:-32}
ndirs=${BENCH_DIRS:-10000}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "cores: $(nproc)"
echo "cpu: $(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //')"
echo "load: $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null)"
python3 "$root/bench/make_imaging_sample.py" --width "$side" --height "$side" --sized --out "$scratch/pixels.tsv"
start=$(date +%s.%N)
"$dir/korvel-import" --each --out "$scratch/cells" "$scratch/pixels.tsv" >/dev/null
end=$(date +%s.%N)
echo "import --each of $((side * side)) curves: $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }') s"

opts=${BENCH_OPTS:-}
jobs=${BENCH_JOBS:-"1 2 4 $(nproc)"}
stat=""
command -v perf >/dev/null 2>&1 && stat="perf stat -x , -e task-clock,page-faults,context-switches -o $scratch/stat"
one=""
for j in $jobs; do
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null)"
  start=$(date +%s.%N)
  # shellcheck disable=SC2086  # $stat and $opts are word lists
  $stat "$dir/korvel-batch" --force -j "$j" $opts "$scratch/cells" >"$scratch/log" || true
  end=$(date +%s.%N)
  [ -n "$stat" ] && awk -F, -v n="$((side * side))" '
    $3 == "task-clock" { c = $1 } $3 == "page-faults" { f = $1 } $3 == "context-switches" { s = $1 }
    END { printf "  per run: %.1f ms CPU, %.0f page faults, %.1f context switches\n", c / n, f / n, s / n }' "$scratch/stat"
  awk -v a="$start" -v b="$end" -v n="$((side * side))" -v j="$j" -v one="$one" 'BEGIN {
    t = b - a; r = n / t
    if (one == "") printf "-j %-3d %7.2f s  %7.1f curves/s\n", j, t, r
    else printf "-j %-3d %7.2f s  %7.1f curves/s  %.2f x cores x the -j 1 rate\n", j, t, r, r / (j * one) }'
  [ -z "$one" ] && one=$(awk -v a="$start" -v b="$end" -v n="$((side * side))" 'BEGIN { printf "%.6f", n / (b - a) }')
  tail -n 1 "$scratch/log"
done

# The driver alone: a stand-in korvel that ends at once (exit status 1, a
# "finished" run without a result), over 100 and over $ndirs directories.
tree() {  # tree DIR N: N run directories
  mkdir -p "$1"
  i=0
  while [ $i -lt "$2" ]; do
    mkdir "$1/$(printf %05d $i)" && echo "1 8 169 60 3 1 169 4 TWO.DAT 0" >"$1/$(printf %05d $i)/datkorve"
    i=$((i + 1))
  done
}
for n in 100 "$ndirs"; do
  tree "$scratch/many$n" "$n"
  KORVEL_BATCH_KORVEL=/bin/false /usr/bin/time -f "%M" "$dir/korvel-batch" --force -j "$(nproc)" "$scratch/many$n" \
    >/dev/null 2>"$scratch/mem" || true
  echo "driver peak memory over $n directories: $(tail -n 1 "$scratch/mem") KiB"
done
