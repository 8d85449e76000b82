#!/usr/bin/env bash
# Typeset mode ("/t") beside the plain run on the shapes of text that once
# made its time or memory run away: one letter repeated, one long paragraph
# of prose, wide lines. Prints for each shape the wall time and peak memory
# of both runs, the time of /t as a multiple of the plain run's, its peak
# memory as a multiple of the text's size, and the memory target that
# applies. Each shape runs RUNS times without and with /t in turn: the times
# are the medians (the plain runs take a few hundredths of a second, so one
# run of each swings the ratio by a factor of two), the peaks (/usr/bin/time
# -f %M) the largest seen.
#   bench/typeset_shapes.sh [BUILD_DIR] [MB_OF_THE_LONG_PARAGRAPH] [RUNS]   (default build, 97, 5)
# The prose is the book of bench/fetch_corpus.sh, its line ends taken out.
# The targets: at most 3 times the plain run's time; a peak of at most 4
# times the text, or of the plain run's peak and 4 times the text where that
# is more, as it is wherever the plain run needs memory at all (on a text of
# a megabyte the process's own footprint, some 9 MB in the plain run, is
# already more than 4 times the text).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$(bench_build "${1:-}")"
long_mb="${2:-97}"
runs="${3:-5}"
bench_check_runs "$runs"
paginor="$build/bin/Paginor"
bench_need "$paginor"
bench_need_time
bench_corpus > /dev/null
bench_work
cd "$work"

python3 - "$corpus/book_1251.txt" "$long_mb" <<'EOF'
import sys
book = open(sys.argv[1], 'rb').read()
prose = book.replace(b'\r\n', b' ').replace(b'\n', b' ').replace(b'\r', b' ')
open('letter_1mb.txt', 'wb').write(b'z' * 1_000_000 + b'\r\n')
open('letter_10mb.txt', 'wb').write(b'z' * 10_000_000 + b'\r\n')
open('paragraph_3mb.txt', 'wb').write(prose + b'\r\n')
size = int(sys.argv[2]) * 1_000_000
with open('paragraph_long.txt', 'wb') as f:
    left = size
    while left > 0:
        f.write(prose[:left])
        left -= len(prose)
    f.write(b'\r\n')
EOF

# Microseconds and KB of one run; the time is taken around /usr/bin/time,
# whose own %e has the grain of a hundredth of a second.
measure() {
  local start end
  start=$(date +%s%N)
  /usr/bin/time -f '%M' -o t.txt "$paginor" "$@" > /dev/null
  end=$(date +%s%N)
  echo "$(( (end - start) / 1000 )) $(cat t.txt)"
}
# The median of the numbers on standard input, one a line (of an even
# count, the mean of the middle two).
median() {
  sort -n | awk '{ a[NR] = $1 } END { m = int((NR + 1) / 2); print (NR % 2) ? a[m] : (a[m] + a[m + 1]) / 2 }'
}

status=0
printf 'medians of %s runs of each in turn; peaks: the largest\n' "$runs"
printf '| shape | width | plain | /t | time x | memory / text | memory limit |\n|---|---:|---:|---:|---:|---:|---:|\n'
for shape in "letter_1mb.txt 10000" "letter_1mb.txt 100000" "paragraph_3mb.txt 10000" \
             "paragraph_long.txt 25" "letter_10mb.txt 25" "$corpus/book_1251.txt 25"; do
  file="${shape% *}"
  width="${shape##* }"
  plain_us=() typeset_us=() plain_kb=0 typeset_kb=0
  for _ in $(seq "$runs"); do
    read -r us kb < <(measure "$file" plain.sqz /r 2 /p 0 /l "$width")
    plain_us+=("$us"); [ "$kb" -gt "$plain_kb" ] && plain_kb="$kb"
    read -r us kb < <(measure "$file" typeset.sqz /r 2 /p 0 /l "$width" /t)
    typeset_us+=("$us"); [ "$kb" -gt "$typeset_kb" ] && typeset_kb="$kb"
  done
  plain_s=$(printf '%s\n' "${plain_us[@]}" | median | awk '{ printf "%.3f", $1 / 1e6 }')
  typeset_s=$(printf '%s\n' "${typeset_us[@]}" | median | awk '{ printf "%.3f", $1 / 1e6 }')
  bytes=$(stat -c %s "$file")
  # The memory limit in KB: 4 times the text, or the plain run's peak and
  # 4 times the text where that is more.
  read -r times memory limit_kb < <(awk -v a="$typeset_s" -v b="$plain_s" -v kb="$typeset_kb" \
    -v p="$plain_kb" -v n="$bytes" 'BEGIN {
      if (b < 0.001) b = 0.001
      text_kb = 4 * n / 1024
      limit = text_kb > p + text_kb ? text_kb : p + text_kb
      printf "%.1f %.2f %d\n", a / b, kb * 1024 / n, limit }')
  printf '| %s | %s | %s s %s KB | %s s %s KB | %s | %s | %s KB |\n' "$(basename "$file")" "$width" \
    "$plain_s" "$plain_kb" "$typeset_s" "$typeset_kb" "$times" "$memory" "$limit_kb"
  awk -v t="$times" -v kb="$typeset_kb" -v l="$limit_kb" 'BEGIN { exit !(t <= 3 && kb <= l) }' || status=1
done
[ "$status" -eq 0 ] && echo "targets: all met" || echo "targets: NOT MET"
exit "$status"
