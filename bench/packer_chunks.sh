#!/usr/bin/env bash
# One cmdSquozen run (-c 8 -o 13, as the formatter starts it) on a 45000-byte
# prose chunk and on a chunk of the formatter's own 25-column justified lines,
# beside gzip -9, gzip -6 and lz4 -9 on the same chunk, and `Pagiview check` on
# the book's container, all in the same run: median wall time of RUNS runs.
# With a second build folder (another checkout, e.g. the commit before a
# change) its cmdSquozen and Pagiview are timed beside, and the ratios printed.
#   bench/packer_chunks.sh [BUILD_DIR] [OTHER_BUILD_DIR] [RUNS]   (defaults: build, none, 21)
# The book comes from bench/fetch_corpus.sh (PAGI_CORPUS, default build/corpus);
# the formatter chunk (chunk_25col.txt there) is made with this build's
# Paginor /r 2 /p 0 /l 25 /dbg and kept for bench_match_finder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
other="${2:-}"
[ -z "$other" ] || other="$(cd "$other" && pwd)"
runs="${3:-21}"
case "$runs" in ''|*[!0-9]*|0) echo "packer_chunks.sh: RUNS must be a positive whole number" >&2; exit 2 ;; esac
for tool in gzip lz4; do command -v $tool >/dev/null || { echo "packer_chunks.sh: needs $tool" >&2; exit 1; }; done
corpus="${PAGI_CORPUS:-$here/build/corpus}"
bash "$here/bench/fetch_corpus.sh" "$corpus"

work="$(mktemp -d "${TMPDIR:-/tmp}/packer_chunks.XXXXXX")"
trap 'rm -rf "$work"' EXIT
(cd "$work" && "$build/bin/Paginor" "$corpus/book_1251.txt" book.sqz /r 2 /p 0 /l 25 /dbg >/dev/null)
[ -s "$corpus/chunk_25col.txt" ] || cp "$work/\$txt\$.40" "$corpus/chunk_25col.txt"
container="$work/book.sqz"

# Median wall time in ms of RUNS runs of the command.
median_ms() {
  local i start end
  for ((i = 0; i < runs; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000))
  done | sort -n | awk '{ t[NR] = $1 } END { printf "%.3f", t[int((NR + 1) / 2)] / 1000 }'
}

report() {  # name, ms, ms of the reference or empty
  if [ -n "$3" ]; then
    awk -v n="$1" -v t="$2" -v r="$3" 'BEGIN { printf "  %-28s %8.3f ms  %6.2fx\n", n, t, t / r }'
  else
    printf '  %-28s %8.3f ms\n' "$1" "$2"
  fi
}

for chunk in "$corpus/slice_1251.txt" "$corpus/chunk_25col.txt"; do
  echo "$(basename "$chunk") ($(stat -c %s "$chunk") bytes); ratios to this cmdSquozen:"
  mine=$(median_ms "$build/bin/cmdSquozen" -s "$chunk" -d "$work/p.lz" -c 8 -o 13)
  report "cmdSquozen" "$mine" ""
  if [ -n "$other" ]; then
    report "cmdSquozen (other build)" "$(median_ms "$other/bin/cmdSquozen" -s "$chunk" -d "$work/q.lz" -c 8 -o 13)" "$mine"
    cmp -s "$work/p.lz" "$work/q.lz" && echo "  packed files identical" || echo "  packed files DIFFER"
  fi
  report "gzip -9" "$(median_ms sh -c "gzip -9 -c '$chunk' > '$work/g.gz'")" "$mine"
  report "gzip -6" "$(median_ms sh -c "gzip -6 -c '$chunk' > '$work/g.gz'")" "$mine"
  report "lz4 -9" "$(median_ms lz4 -9 -f -q "$chunk" "$work/l.lz4")" "$mine"
done
echo "Pagiview check on the book's container ($(stat -c %s "$container") bytes):"
mine=$(median_ms "$build/bin/Pagiview" check "$container")
report "Pagiview check" "$mine" ""
[ -z "$other" ] || report "Pagiview check (other build)" "$(median_ms "$other/bin/Pagiview" check "$container")" "$mine"
