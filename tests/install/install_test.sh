#!/bin/sh
# `cmake --install` into a temporary prefix: the programs run from there, the
# manual pages render without a warning and name every option that --help
# lists, and the examples are there byte for byte.
# usage: install_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -u
cmake=$1 build=$2 src=$3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/korvel-install.XXXXXX") || exit 1
trap 'rm -rf "$prefix"' EXIT
fail=0
no() { echo "install_test: $*" >&2; fail=1; }

"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; no "cmake --install failed"; }
rm -f "$prefix.log"

for p in korvel korvel-import korvel-batch; do
  [ -x "$prefix/bin/$p" ] || { no "bin/$p missing or not executable"; continue; }
  "$prefix/bin/$p" --version >/dev/null 2>&1 || no "bin/$p --version failed"
  page="$prefix/share/man/man1/$p.1"
  [ -f "$page" ] || { no "share/man/man1/$p.1 missing"; continue; }
  if command -v groff >/dev/null 2>&1; then
    # -P-cbou: plain text, no bold, underline or overstrike.
    text=$(groff -man -Tutf8 -ww -P-cbou "$page" 2>"$prefix/groff.err")
    [ -s "$prefix/groff.err" ] && { cat "$prefix/groff.err" >&2; no "$p.1: groff warns"; }
    for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES; do
      printf '%s\n' "$text" | grep -q "^$section" || no "$p.1: no section $section"
    done
    # Every option of --help is in the page (its hyphens rendered as U+2010
    # or '-', so compared with the hyphens taken out).
    flat=$(printf '%s\n' "$text" | sed 's/‐/-/g; s/−/-/g')
    for opt in $("$prefix/bin/$p" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
      printf '%s\n' "$flat" | grep -q -e "$opt" || no "$p.1 does not mention $opt"
    done
  else
    echo "install_test: groff not found; the pages are not rendered" >&2
  fi
done

# The window module, which korvel loads from beside its own place.
ls "$prefix"/lib*/korvel/*.so >/dev/null 2>&1 || ls "$prefix"/lib/*/korvel/*.so >/dev/null 2>&1 ||
  no "no window module under lib/korvel"

# The exit statuses are in --help as in the page.
for s in 0 1 2 3; do
  "$prefix/bin/korvel" --help | grep -q "^  $s  " || no "korvel --help: no exit status $s"
done

diff -r "$src/examples" "$prefix/share/korvel/examples" >&2 || no "share/korvel/examples differs from examples/"
exit $fail
