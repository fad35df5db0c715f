#!/bin/sh
# The five measured sets with the importer's defaults, then the command the
# importer names (korvel --batch --classic --report): the importer's triplet
# line and the answer block of each run.
# Usage: bench/real_sets.sh BUILD DATA OUT
#   BUILD  the build folder (korvel, korvel-import)
#   DATA   the folder of the measured sets (one folder per set, README.md there)
#   OUT    a scratch folder; one run directory per set is made in it
set -eu
build=$(cd "$1" && pwd)
data=$2
out=$3
mkdir -p "$out"
for pair in alexa488-confocor3:curves.dat alexa488-pycorrfit-sd:curve.dat egfp1x-confocor3:curves.dat \
            egfp3x-confocor3:curves.dat atto488-protein-ddm-pt3:curves.dat; do
  set_name=${pair%%:*}
  file=${pair#*:}
  run="$out/$set_name"
  rm -rf "$run"
  "$build/korvel-import" "$data/$set_name/$file" --out "$run" > "$out/$set_name.import.txt" 2>&1
  (cd "$run" && "$build/korvel" --batch --classic --report > "$out/$set_name.korvel.txt" 2>&1) || true
  echo "== $set_name"
  grep -E "trip|triplet" "$out/$set_name.import.txt" | head -3
  sed -n '/^ *Answer/,/^$/p' "$out/$set_name.korvel.txt"
done
