#!/usr/bin/env bash
# A whole run with and without typeset mode on the benchmark book, with the
# window's options (/r 2 /p 0 /l 25): best wall time of RUNS runs, peak
# memory of Paginor, and the ratios the mode must keep (whole run at most
# 1.5 times, peak memory at most 4 times the text).
#   bench/typeset_run.sh [BUILD_DIR] [RUNS]   (defaults: build, 5)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$(bench_build "${1:-}")"
runs="${2:-5}"
bin="$build/bin"
bench_check_runs "$runs"
bench_need "$bin/Paginor" "$bin/cmdSquozen"
bench_need_time
bench_corpus
book="$corpus/book_1251.txt"
bench_work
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
