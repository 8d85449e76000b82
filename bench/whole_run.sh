#!/usr/bin/env bash
# The whole run on a real book: Paginor with the window's default options
# (/r 2 /p 0 /l 25) on about 3 MB of Russian prose in code page 1251, with a
# cmdSquozen child per 45000-byte chunk, beside `gzip -9` on the same book.
#   bench/whole_run.sh [BUILD_DIR] [RUNS]   (defaults: build, 3)
# Prints, for each, the best wall time of RUNS runs and the peak memory, and
# the ratios Paginor / gzip.
#
# Peak memory is the maximum resident set of the largest process in the tree
# (what wait4 reports for a child and its descendants). The run packs one
# chunk at a time here (PAGINOR_JOBS=1), so Paginor and one packer are alive
# together and the tree as a whole never holds more than the sum of Paginor's
# peak and one packer's peak; that bound is printed too. bench/parallel_run.sh
# times the run with packers in parallel.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$(bench_build "${1:-}")"
runs="${2:-3}"
bin="$build/bin"
bench_need "$bin/Paginor" "$bin/cmdSquozen"
bench_need_time

bench_corpus
book="$corpus/book_1251.txt"
slice="$corpus/slice_1251.txt"

bench_work

# measure NAME COMMAND...: best wall seconds and largest peak KiB over $runs runs.
measure() {
  local name="$1"; shift
  local best="" peak=0 line wall rss
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null
    read -r wall rss < "$work/time"
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$wall"; fi
    [ "$rss" -gt "$peak" ] && peak="$rss"
  done
  printf '%s %s %s\n' "$name" "$best" "$peak"
}

cd "$work"
read -r _ p_wall p_rss < <(PAGINOR_JOBS=1 measure Paginor "$bin/Paginor" "$book" "$work/book.sqz" /r 2 /p 0 /l 25)
read -r _ g_wall g_rss < <(measure gzip sh -c 'gzip -9 -c "$1" > "$2"' sh "$book" "$work/book.gz")
read -r _ s_wall s_rss < <(measure cmdSquozen "$bin/cmdSquozen" -s "$slice" -d "$work/slice.lz" -c 8 -o 13)

book_size=$(stat -c %s "$book")
chunks=$(od -An -tu4 -N4 "$work/book.sqz" | tr -d ' ')
printf 'book: %s bytes, %s chunks; container %s bytes, gzip -9 %s bytes\n' \
  "$book_size" "$chunks" "$(stat -c %s "$work/book.sqz")" "$(stat -c %s "$work/book.gz")"
printf '%-28s %10s %14s\n' "" "wall (s)" "peak RSS (KiB)"
printf '%-28s %10s %14s\n' "Paginor /r 2 /p 0 /l 25" "$p_wall" "$p_rss"
printf '%-28s %10s %14s\n' "  one cmdSquozen (1 chunk)" "$s_wall" "$s_rss"
printf '%-28s %10s %14s\n' "  tree bound (Paginor+packer)" "" "$((p_rss + s_rss))"
printf '%-28s %10s %14s\n' "gzip -9" "$g_wall" "$g_rss"
awk -v pw="$p_wall" -v gw="$g_wall" -v pr="$p_rss" -v sr="$s_rss" -v gr="$g_rss" 'BEGIN {
  printf "ratio Paginor / gzip -9: wall %.2f, peak memory %.2f (tree bound %.2f)\n",
         (gw > 0 ? pw / gw : 0), pr / gr, (pr + sr) / gr }'
