#!/usr/bin/env bash
# One cmdSquozen run (-c 8 -o 13, as the formatter starts it) on a 45000-byte
# prose chunk and on a chunk of the formatter's own 25-column justified lines,
# beside gzip -9, gzip -6 and lz4 -9 on the same chunk, and `Pagiview check` on
# the book's container, all in the same run: median wall time of RUNS runs,
# taken in turns by build/bench/spawn_median.
# With a second build folder (another checkout, e.g. the commit before a
# change) its cmdSquozen and Pagiview are timed beside, and the ratios printed.
#   bench/packer_chunks.sh [BUILD_DIR] [OTHER_BUILD_DIR] [RUNS]   (defaults: build, none, 21)
# The book comes from bench/fetch_corpus.sh (PAGI_CORPUS, default build/corpus);
# the formatter chunk (chunk_25col.txt there) is made with this build's
# Paginor /r 2 /p 0 /l 25 /dbg and kept for bench_match_finder.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$(bench_build "${1:-}")"
other="${2:-}"
[ -z "$other" ] || other="$(cd "$other" && pwd)"
runs="${3:-21}"
bench_check_runs "$runs"
for tool in gzip lz4; do command -v $tool >/dev/null || bench_fail "needs $tool"; done
bench_corpus

bench_work
(cd "$work" && "$build/bin/Paginor" "$corpus/book_1251.txt" book.sqz /r 2 /p 0 /l 25 /dbg >/dev/null)
[ -s "$corpus/chunk_25col.txt" ] || cp "$work/\$txt\$.40" "$corpus/chunk_25col.txt"
container="$work/book.sqz"

timer="$build/bench/spawn_median"
[ -x "$timer" ] || { echo "packer_chunks.sh: $timer is not built" >&2; exit 1; }

# Median wall times in ms, one per command: the commands take turns, RUNS
# rounds, each started as the formatter starts a packer.
medians() { "$timer" "$runs" "$@" | cut -d' ' -f1; }

report() {  # name, ms, ms of the reference or empty
  if [ -n "$3" ]; then
    awk -v n="$1" -v t="$2" -v r="$3" 'BEGIN { printf "  %-28s %8.3f ms  %6.2fx\n", n, t, t / r }'
  else
    printf '  %-28s %8.3f ms\n' "$1" "$2"
  fi
}

for chunk in "$corpus/slice_1251.txt" "$corpus/chunk_25col.txt"; do
  echo "$(basename "$chunk") ($(stat -c %s "$chunk") bytes); ratios to this cmdSquozen:"
  # Each packer writes a file that is not there yet, as in a formatter run.
  commands=("--fresh=$work/p.lz" "$build/bin/cmdSquozen" -s "$chunk" -d "$work/p.lz" -c 8 -o 13)
  [ -z "$other" ] || commands+=(-- "--fresh=$work/q.lz" "$other/bin/cmdSquozen" -s "$chunk" -d "$work/q.lz" -c 8 -o 13)
  commands+=(-- gzip -9 -c "$chunk" -- gzip -6 -c "$chunk" -- lz4 -9 -f -q "$chunk" "$work/l.lz4")
  mapfile -t t < <(medians "${commands[@]}")
  mine=${t[0]}
  report "cmdSquozen" "$mine" ""
  if [ -n "$other" ]; then
    report "cmdSquozen (other build)" "${t[1]}" "$mine"
    awk -v a="$mine" -v b="${t[1]}" 'BEGIN { printf "  this build / other build      %6.2f\n", a / b }'
    cmp -s "$work/p.lz" "$work/q.lz" && echo "  packed files identical" || echo "  packed files DIFFER"
    t=("${t[0]}" "${t[@]:2}")
  fi
  report "gzip -9" "${t[1]}" "$mine"
  report "gzip -6" "${t[2]}" "$mine"
  report "lz4 -9" "${t[3]}" "$mine"
done
echo "Pagiview check on the book's container ($(stat -c %s "$container") bytes):"
commands=("$build/bin/Pagiview" check "$container")
[ -z "$other" ] || commands+=(-- "$other/bin/Pagiview" check "$container")
mapfile -t t < <(medians "${commands[@]}")
report "Pagiview check" "${t[0]}" ""
if [ -n "$other" ]; then
  report "Pagiview check (other build)" "${t[1]}" "${t[0]}"
  awk -v a="${t[0]}" -v b="${t[1]}" 'BEGIN { printf "  this build / other build      %6.2f\n", a / b }'
fi
