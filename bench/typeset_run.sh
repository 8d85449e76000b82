#!/usr/bin/env bash
# A whole run with and without typeset mode on the benchmark book, with the
# window's options (/r 2 /p 0 /l 25): best wall time of RUNS runs, peak
# memory of Paginor, and the ratios the mode must keep (whole run at most
# 1.5 times, peak memory at most 4 times the text).
#   bench/typeset_run.sh [BUILD_DIR] [RUNS]   (defaults: build, 5)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
runs="${2:-5}"
bin="$build/bin"
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package: time)" >&2; exit 1; }
bash "$here/bench/fetch_corpus.sh" "$build/corpus"
book="$build/corpus/book_1251.txt"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
measure() {
  local best="" peak=0 wall rss
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null
    read -r wall rss < "$work/time"
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$wall"; fi
    [ "$rss" -gt "$peak" ] && peak="$rss"
  done
  echo "$best $peak"
}
read -r d_wall d_rss < <(measure "$bin/Paginor" "$book" "$work/d.sqz" /r 2 /p 0 /l 25)
read -r t_wall t_rss < <(measure "$bin/Paginor" "$book" "$work/t.sqz" /r 2 /p 0 /l 25 /t)
size=$(stat -c %s "$book")
printf 'book: %s bytes\n' "$size"
printf '%-34s %10s %16s\n' "" "wall (s)" "Paginor peak KiB"
printf '%-34s %10s %16s\n' "Paginor /r 2 /p 0 /l 25" "$d_wall" "$d_rss"
printf '%-34s %10s %16s\n' "Paginor /r 2 /p 0 /l 25 /t" "$t_wall" "$t_rss"
awk -v dw="$d_wall" -v tw="$t_wall" -v tr="$t_rss" -v s="$size" 'BEGIN {
  ratio = dw > 0 ? tw / dw : 0; mem = tr * 1024 / s
  printf "whole run with /t / without: %.2f (target at most 1.5): %s\n", ratio, ratio <= 1.5 ? "met" : "NOT MET"
  printf "peak memory with /t / text:  %.2f (target at most 4): %s\n", mem, mem <= 4 ? "met" : "NOT MET"
  exit !(ratio <= 1.5 && mem <= 4) }'
