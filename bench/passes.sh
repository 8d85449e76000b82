#!/usr/bin/env bash
# Times the formatter's three passes on the ~3 MB book beside the time of cat
# on the same file, and measures the peak memory of a Paginor run.
#   bench/passes.sh [BUILD_DIR]   (default: build; the corpus is fetched into
#   PAGI_CORPUS, default build/corpus)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$(bench_build "${1:-}")"
bench_corpus
book="$corpus/book_1251.txt"
size=$(stat -c %s "$book")

echo "== cat, the floor (best of 5) =="
best=""
for _ in 1 2 3 4 5; do
  start=$(date +%s%N)
  cat "$book" > /dev/null
  t=$(( $(date +%s%N) - start ))
  if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
done
awk -v s="$size" -v t="$best" 'BEGIN { printf "cat: %.2f ms, %.0f MB/s\n", t / 1e6, s / (t / 1e9) / 1e6 }'

echo "== the passes =="
PAGI_CORPUS="$corpus" "$build/bench/bench_passes" --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true

echo "== peak memory of a run (/p 0 /r 2 /l 25) =="
bench_work
printf 'x' > "$work/one.txt"
# The last line of time's report is the peak in KB, whatever the run's end.
peak() {
  { /usr/bin/time -f %M "$build/bin/Paginor" "$1" "$work/out.sqz" /p 0 /r 2 /l 25 2>&1 >/dev/null || true; } |
    tail -1
}
(cd "$work" && base=$(peak "$work/one.txt") && full=$(peak "$book") &&
  awk -v b="$base" -v f="$full" -v s="$size" 'BEGIN {
    printf "peak RSS: %d KB for the book, %d KB for a one-byte text; the text part %.2f times the book (%d KB)\n",
      f, b, (f - b) * 1024 / s, s / 1024 }')
