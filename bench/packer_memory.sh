#!/usr/bin/env bash
# Peak memory of one cmdSquozen run (-c 8 -o 13) on inputs of 10 MB, 100 MB
# and 1 GB, as a multiple of the input. The inputs are made from the corpus
# book (bench/fetch_corpus.sh, folder PAGI_CORPUS, default build/corpus) in a
# scratch folder under TMPDIR that is removed at the end.
#   bench/packer_memory.sh [BUILD_DIR] [SIZES_IN_MB...]   (defaults: build, 10 100 1000)
# BUILD_DIR may be another checkout's build folder, to compare with it.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$(bench_build "${1:-}")"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10 100 1000)
packer="$build/bin/cmdSquozen"
bench_need "$packer"
bench_need_time
bench_corpus

bench_work
printf '%10s  %12s  %10s  %8s\n' "input MB" "peak KB" "x input" "seconds"
for mb in "${sizes[@]}"; do
  case "$mb" in ''|*[!0-9]*|0) echo "packer_memory.sh: sizes are whole MB, not '$mb'" >&2; exit 2 ;; esac
  bytes=$((mb * 1000000))
  # The book over and over: the 8 KB window never reaches the previous copy.
  : > "$work/in"
  while [ "$(stat -c %s "$work/in")" -lt "$bytes" ]; do cat "$corpus/book_1251.txt" >> "$work/in"; done
  truncate -s "$bytes" "$work/in"
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/peak" "$packer" -s "$work/in" -d "$work/out.lz" -c 8 -o 13 >/dev/null
  end=$(date +%s.%N)
  [ -s "$work/out.lz" ] || { echo "packer_memory.sh: no packed file for $mb MB" >&2; exit 1; }
  peak=$(tail -1 "$work/peak")
  awk -v mb="$mb" -v kb="$peak" -v b="$bytes" -v s="$start" -v e="$end" \
    'BEGIN { printf "%10d  %12d  %10.2f  %8.2f\n", mb, kb, kb * 1024 / b, e - s }'
  rm -f "$work/out.lz"
done
