#!/bin/sh
# The speed of one run on threads: korvel --batch --classic on the curves of
# bench/answer_cost.sh (bench/science/make_curves.py), at 1, 2, 4 and 8
# threads (-j), the median wall time of ROUNDS runs each, interleaved, and
# the speed-up over one thread. The output is the same for every count
# (tests/e2e/threads_test.cpp); this measures only the time.
# Usage: bench/threads_cost.sh [BUILD]
#   BUILD   build directory (default build)
# Environment:
#   ROUNDS=n     timed runs per case and count (default 7)
#   SEED=n       seed of the curves (default 4242)
#   THREADS="…"  the counts (default "1 2 4 8")
#   CPUS=list    taskset's CPU list for every run (default: none, the
#                whole machine); the load average before each case is
#                printed beside it, as the machine may be shared
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
case ${1:-build} in /*) build=${1:-build} ;; *) build=$root/${1:-build} ;; esac
rounds=${ROUNDS:-7}
seed=${SEED:-4242}
counts=${THREADS:-1 2 4 8}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
pin=""
[ -n "$CPUS" ] && pin="taskset -c $CPUS"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
echo "cores: $(nproc), cpu: $(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //')${CPUS:+, pinned to $CPUS}"

# Seconds of one run of korvel with -j $2 in a fresh copy of case $1.
time_run() {
  rm -rf "$scratch/run" && cp -r "$scratch/$1" "$scratch/run"
  cd "$scratch/run"
  start=$(date +%s.%N)
  $pin "$build/korvel" --batch --classic -j "$2" </dev/null >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  cd "$root"
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}
median() { sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

printf '%-14s %-16s' case load
for j in $counts; do printf ' %8s' "j$j"; done
for j in $counts; do [ "$j" = 1 ] || printf ' %7s' "x$j"; done
echo
for c in two10-med two5-low lognormal-med one-med one-high; do
  "$python" "$root/bench/science/make_curves.py" --case "$c" --seed "$seed" --out "$scratch/$c"
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  for j in $counts; do : >"$scratch/t$j"; done
  n=0
  while [ "$n" -lt "$rounds" ]; do
    for j in $counts; do time_run "$c" "$j" >>"$scratch/t$j"; done
    n=$((n + 1))
  done
  printf '%-14s %-16s' "$c" "$load"
  one=$(median <"$scratch/t1")
  for j in $counts; do printf ' %8s' "$(median <"$scratch/t$j")"; done
  for j in $counts; do
    [ "$j" = 1 ] && continue
    awk -v a="$one" -v b="$(median <"$scratch/t$j")" 'BEGIN { printf " %6.2fx", a / b }'
  done
  echo
done
