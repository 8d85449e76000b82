#!/usr/bin/env bash
# Packs a real book chunk by chunk as the formatter does (one cmdSquozen
# process per 45000-byte chunk, -c 8 -o 13), beside gzip -9 and gzip -6 on the
# same book, in the same run, and prints the times and the ratios.
#   bench/pack_book.sh [BUILD_DIR] [RUNS]   (defaults: build, 3)
# The book (about 3 MB of Russian prose in code page 1251) comes from
# bench/fetch_corpus.sh into PAGI_CORPUS (default build/corpus). Each figure is
# the best wall time of RUNS runs.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$(bench_build "${1:-}")"
runs="${2:-3}"
bench_check_runs "$runs"
packer="$build/bin/cmdSquozen"
bench_need "$packer"
command -v gzip >/dev/null || bench_fail "needs gzip"

bench_corpus
book="$corpus/book_1251.txt"

bench_work
mkdir "$work/chunks" "$work/packed"
split -b 45000 -d -a 4 "$book" "$work/chunks/chunk."
chunks=("$work"/chunks/chunk.*)

now() { date +%s.%N; }

pack_chunks() {
  local chunk
  for chunk in "${chunks[@]}"; do
    "$packer" -s "$chunk" -d "$work/packed/${chunk##*/}.sqz" -c 8 -o 13 >/dev/null ||
      { echo "pack_book.sh: cmdSquozen failed on $chunk" >&2; return 1; }
  done
}
gzip_book() { gzip "-$1" -c "$book" > "$work/book.$1.gz"; }

# best NAME COMMAND...: the best wall seconds of $runs runs, into best_NAME.
best() {
  local name="$1"; shift
  local fastest="" start end took
  for _ in $(seq "$runs"); do
    start="$(now)"
    "$@"
    end="$(now)"
    took="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')"
    if [ -z "$fastest" ] || awk -v a="$took" -v b="$fastest" 'BEGIN { exit !(a < b) }'; then
      fastest="$took"
    fi
  done
  printf -v "best_$name" '%s' "$fastest"
}

best squozen pack_chunks
best gzip9 gzip_book 9
best gzip6 gzip_book 6

book_size="$(stat -c %s "$book")"
packed_size="$(cat "$work"/packed/*.sqz | wc -c)"
gzip9_size="$(stat -c %s "$work/book.9.gz")"
gzip6_size="$(stat -c %s "$work/book.6.gz")"
echo "book: $book_size bytes in ${#chunks[@]} chunks of at most 45000; best of $runs runs"
printf '  %-34s %8.3f s  %9d bytes (%.3f of the book)\n' \
  "cmdSquozen -c 8 -o 13, per chunk" "$best_squozen" "$packed_size" \
  "$(awk -v a="$packed_size" -v b="$book_size" 'BEGIN { print a / b }')"
printf '  %-34s %8.3f s  %9d bytes (%.3f)\n' "gzip -9, whole book" "$best_gzip9" "$gzip9_size" \
  "$(awk -v a="$gzip9_size" -v b="$book_size" 'BEGIN { print a / b }')"
printf '  %-34s %8.3f s  %9d bytes (%.3f)\n' "gzip -6, whole book" "$best_gzip6" "$gzip6_size" \
  "$(awk -v a="$gzip6_size" -v b="$book_size" 'BEGIN { print a / b }')"
awk -v s="$best_squozen" -v g9="$best_gzip9" -v g6="$best_gzip6" 'BEGIN {
  printf "time ratios: cmdSquozen / gzip -9 = %.2f (target <= 1), cmdSquozen / gzip -6 = %.2f (aim <= 1)\n", s / g9, s / g6
}'
