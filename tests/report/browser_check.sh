#!/bin/sh
# The report page in a real browser: Debian's chromium, headless, prints
# index.html to PDF with no console message, and the text of that PDF holds
# the page's sections, the figures' captions and the tables' headers.
# usage: browser_check.sh REPORT_DIR WORK_DIR
set -u
report=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
sandbox=""
[ "$(id -u)" = 0 ] && sandbox="--no-sandbox"  # chromium refuses to run as root with its sandbox
# shellcheck disable=SC2086
timeout 180 chromium --headless --disable-gpu $sandbox --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/profile" --enable-logging=stderr --v=0 \
  --no-pdf-header-footer --print-to-pdf="$work/page.pdf" "file://$(cd "$report" && pwd)/index.html" \
  >"$work/stdout" 2>"$work/stderr" </dev/null
status=$?
fail=0
if [ "$status" -ne 0 ] || [ ! -s "$work/page.pdf" ]; then
  echo "browser_check: chromium failed with status $status:" >&2
  tail -n 20 "$work/stderr" >&2
  exit 1
fi
if grep -n "CONSOLE" "$work/stderr" >&2; then
  echo "browser_check: the page wrote to the browser console (above)" >&2
  fail=1
fi
pdftotext -layout "$work/page.pdf" "$work/page.txt" || exit 1
for text in "Korvel report" "Answer" "Warnings" "reported distribution" "Peaks" "Figures" "Cycles" "Settings" "Files" \
  "Figure 1." "fit of" "Figure 2." "distribution of diffusion times" "Figure 3." "stored; reported: cycle" \
  "half-max span" "centroid" "fraction" "iterations" "per point" "entropy" "noise model" "fit start"; do
  if ! grep -q -- "$text" "$work/page.txt"; then
    echo "browser_check: the printed page lacks \"$text\"" >&2
    fail=1
  fi
done
pages=$(pdfinfo "$work/page.pdf" | awk '/^Pages:/ { print $2 }')
[ "${pages:-0}" -ge 2 ] || { echo "browser_check: only ${pages:-0} page(s) printed" >&2; fail=1; }
exit $fail
