#!/usr/bin/env bash
# A book read as FB2 beside the same text read as plain text: Paginor on a
# 3 MB Russian book made into FB2 (each line of the corpus a <p>), against
# the plain text with /p 0, both with the window's other options (/r 2
# /l 25). Prints the median wall time of RUNS runs of each (taken in turn),
# their ratio (the goal: at most 1.3), each run's peak memory, the FB2 and
# the 1251 text again with all processors (PAGINOR_JOBS unset) and their
# ratio, and, through
# build/bench/book_read, the reading step's own time and peak memory beside
# the file's size (the goal: at most 3 times the file), read whole and laid
# out, and read as the run reads it (--streamed).
#   bench/book_run.sh [BUILD_DIR] [RUNS]   (defaults: build, 5)
#
# The plain runs are two: the 1251 text, and the UTF-8 text with /e utf8,
# which decodes what the FB2 holds. Packing is one chunk at a time
# (PAGINOR_JOBS=1), so that peak memory is Paginor's and one packer's, and
# the timings do not depend on the machine's other work as much; the runs
# with all processors show how much of the reading packing hides.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$(bench_build "${1:-}")"
runs="${2:-5}"
bin="$build/bin"
bench_check_runs "$runs"
bench_need "$bin/Paginor" "$bin/cmdSquozen" "$build/bench/book_read"
bench_need_time
bench_corpus
bench_work

# The FB2: XML's three special characters escaped, a <p> per line.
fb2="$work/book.fb2"
{
  printf '<?xml version="1.0" encoding="utf-8"?>\n'
  printf '<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0">'
  printf '<description><title-info><book-title>Bench</book-title></title-info></description><body><section>\n'
  tr -d '\r' < "$corpus/book_utf8.txt" |
    sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's/^/<p>/' -e 's/$/<\/p>/'
  printf '</section></body></FictionBook>\n'
} > "$fb2"

# The runs: each line "label|jobs|command", jobs empty for all processors.
runs_list=(
  "FB2 /r 2 /l 25|1|$bin/Paginor $fb2 $work/b.sqz /r 2 /l 25"
  "1251 text /r 2 /p 0 /l 25|1|$bin/Paginor $corpus/book_1251.txt $work/t.sqz /r 2 /p 0 /l 25"
  "UTF-8 text /e utf8 /r 2 /p 0 /l 25|1|$bin/Paginor $corpus/book_utf8.txt $work/u.sqz /e utf8 /r 2 /p 0 /l 25"
  "FB2, all processors||$bin/Paginor $fb2 $work/b.sqz /r 2 /l 25"
  "1251 text, all processors||$bin/Paginor $corpus/book_1251.txt $work/t.sqz /r 2 /p 0 /l 25"
)

# Each run in turn, $runs rounds, so that the machine's other work falls on
# all of them alike; then "median_wall peak_kib" for each, in order.
measure_all() {
  local i round label jobs command wall rss
  for i in "${!runs_list[@]}"; do : > "$work/walls.$i"; echo 0 > "$work/peak.$i"; done
  for round in $(seq "$runs"); do
    for i in "${!runs_list[@]}"; do
      IFS='|' read -r label jobs command <<< "${runs_list[$i]}"
      # shellcheck disable=SC2086 # the command's words
      PAGINOR_JOBS="$jobs" /usr/bin/time -f '%e %M' -o "$work/time" $command > /dev/null
      read -r wall rss < "$work/time"
      echo "$wall" >> "$work/walls.$i"
      [ "$rss" -gt "$(cat "$work/peak.$i")" ] && echo "$rss" > "$work/peak.$i"
    done
  done
  for i in "${!runs_list[@]}"; do
    sort -g "$work/walls.$i" | awk -v peak="$(cat "$work/peak.$i")" '{ a[NR] = $1 } END {
      m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2; print m, peak }'
  done
}

cd "$work"
mapfile -t results < <(measure_all)
read -r b_wall b_rss <<< "${results[0]}"
read -r t_wall t_rss <<< "${results[1]}"
read -r u_wall u_rss <<< "${results[2]}"
read -r ba_wall ba_rss <<< "${results[3]}"
read -r ta_wall ta_rss <<< "${results[4]}"

fb2_size=$(stat -c %s "$fb2")
printf 'FB2 %s bytes (from %s); plain 1251 %s bytes; medians of %s interleaved runs\n' \
  "$fb2_size" "book_utf8.txt" "$(stat -c %s "$corpus/book_1251.txt")" "$runs"
printf '%-36s %10s %14s\n' "" "wall (s)" "peak RSS (KiB)"
for i in "${!runs_list[@]}"; do
  IFS='|' read -r label jobs _ <<< "${runs_list[$i]}"
  read -r wall rss <<< "${results[$i]}"
  printf '%-36s %10s %14s\n' "$label" "$wall" "$rss"
done
awk -v b="$b_wall" -v t="$t_wall" -v u="$u_wall" -v r="$b_rss" -v s="$fb2_size" \
    -v ba="$ba_wall" -v ta="$ta_wall" 'BEGIN {
  printf "time FB2 / 1251 text: %.2f (goal <= 1.3)\n", b / t
  printf "time FB2 / UTF-8 text: %.2f\n", b / u
  printf "time FB2 / 1251 text, all processors: %.2f\n", ba / ta
  printf "peak memory of the whole FB2 run / FB2 size: %.2f\n", r * 1024 / s
}'
"$build/bench/book_read" "$fb2"
"$build/bench/book_read" "$fb2" --streamed
