#!/usr/bin/env bash
# The window's batch of 15 books, started as Pagidesk starts it: one
# Paginor per book, all at once, each with the window's command line
# ("/r 2 /p 0 /l 25", the start settings), in one current folder.
#   bench/batch_jobs.sh [BEFORE_BIN] [AFTER_BIN] [RUNS] [BOOKS]
# BEFORE_BIN is a build of the tree before the batch shared the processors
# (its Paginor is started without PAGINOR_JOBS, so each run starts up to one
# packer per processor); AFTER_BIN (default build/bin) gets PAGINOR_JOBS as
# the window now passes it: the usable processors shared out among the
# runs, at least 1 each, the first runs taking the rest (BatchRun's
# ShareProcessors). RUNS (default 5) batches of each, interleaved; BOOKS
# (default 15) copies of build/corpus/book_1251.txt. Prints the median wall
# time and processor time (user + system of all the batch's processes) of
# each side and their ratios.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
before="$(realpath "${1:?bench/batch_jobs.sh BEFORE_BIN [AFTER_BIN] [RUNS] [BOOKS]}")"
after="$(realpath "${2:-$here/build/bin}")"
runs="${3:-5}"
books="${4:-15}"
bench_check_runs "$runs"
bench_corpus > /dev/null
for bin in "$before" "$after"; do bench_need "$bin/Paginor" "$bin/cmdSquozen"; done
unset PAGINOR_JOBS
processors=$(nproc)

bench_work
mkdir "$work/books" "$work/out" "$work/cwd"
for ((i = 1; i <= books; i++)); do cp "$corpus/book_1251.txt" "$work/books/book$i.txt"; done
cd "$work/cwd"

# One batch; prints "wall user+system" in seconds.
batch() {
  local bin="$1" share="$2" i jobs
  rm -f "$work"/out/*
  local TIMEFORMAT='%R %U %S'
  { time {
      for ((i = 1; i <= books; i++)); do
        jobs=""
        if [ "$share" = yes ]; then
          jobs=$(( processors / books + (i - 1 < processors % books ? 1 : 0) ))
          (( jobs >= 1 )) || jobs=1
        fi
        PAGINOR_JOBS_VALUE="$jobs" bash -c '
          [ -n "$PAGINOR_JOBS_VALUE" ] && export PAGINOR_JOBS="$PAGINOR_JOBS_VALUE"
          exec "$0" "$@"' "$bin/Paginor" "$work/books/book$i.txt" \
          "$work/out/book$i.txt_Scrollet_text${i}_dat.sqz" /r 2 /p 0 /l 25 > /dev/null &
      done
      wait
    }; } 2>&1 | awk '{ printf "%.3f %.3f\n", $1, $2 + $3 }'
  [ "$(ls "$work/out" | wc -l)" -eq "$books" ] || { echo "batch_jobs: a run failed" >&2; exit 1; }
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: > "$work/before.txt"
: > "$work/after.txt"
for ((r = 0; r < runs; r++)); do
  batch "$before" no >> "$work/before.txt"
  batch "$after" yes >> "$work/after.txt"
done
bw=$(cut -d' ' -f1 "$work/before.txt" | median); bc=$(cut -d' ' -f2 "$work/before.txt" | median)
aw=$(cut -d' ' -f1 "$work/after.txt" | median); ac=$(cut -d' ' -f2 "$work/after.txt" | median)
echo "batch of $books books on $processors processors, medians of $runs"
printf '%-8s %10s %14s\n' side "wall (s)" "processor (s)"
printf '%-8s %10s %14s\n' before "$bw" "$bc" after "$aw" "$ac"
awk -v bw="$bw" -v aw="$aw" -v bc="$bc" -v ac="$ac" \
  'BEGIN { printf "after/before: wall %.2f, processor %.2f\n", aw / bw, ac / bc }'
