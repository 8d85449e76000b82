#!/usr/bin/env bash
# The whole run on the book with the window's options (/r 2 /p 0 /l 25) with
# N packers at once (PAGINOR_JOBS): all processors of the affinity mask, 2
# and 1, beside gzip -9 and gzip -6 on the same book, timed side by side in
# the same run (rounds of every command in turn), medians of RUNS rounds.
#   bench/parallel_run.sh [BUILD_DIR] [RUNS]   (defaults: build, 9)
# Checks first that the console and the container are byte for byte the same
# for N = 1, 2 and all; then prints the medians and the ratios that the
# targets are about: all / 1 (at most 1/3), all / gzip -9 (below 1/2),
# 2 / 1 (at most 0.6).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$(bench_build "${1:-}")"
runs="${2:-9}"
bin="$build/bin"
bench_need "$bin/Paginor" "$bin/cmdSquozen"
bench_corpus
book="$corpus/book_1251.txt"
all=$(nproc)

bench_work
cd "$work"

# The same bytes for every N.
for n in 1 2 "$all"; do
  PAGINOR_JOBS=$n "$bin/Paginor" "$book" "$work/book.$n.sqz" /r 2 /p 0 /l 25 > "$work/console.$n"
done
for n in 2 "$all"; do
  cmp -s "$work/console.1" "$work/console.$n" || { echo "console differs for N=$n" >&2; exit 1; }
  cmp -s "$work/book.1.sqz" "$work/book.$n.sqz" || { echo "container differs for N=$n" >&2; exit 1; }
done
echo "console and container identical for N = 1, 2, $all"

# time_one COMMAND...: wall microseconds of one run.
now_ns() { date +%s%N; }
time_one() {
  local start end
  start=$(now_ns)
  "$@" > /dev/null
  end=$(now_ns)
  echo $(( (end - start) / 1000 ))
}
names=(all two one gzip9 gzip6)
declare -A samples
for _ in $(seq "$runs"); do
  samples[all]+="$(time_one env PAGINOR_JOBS="$all" "$bin/Paginor" "$book" "$work/b.sqz" /r 2 /p 0 /l 25) "
  samples[two]+="$(time_one env PAGINOR_JOBS=2 "$bin/Paginor" "$book" "$work/b.sqz" /r 2 /p 0 /l 25) "
  samples[one]+="$(time_one env PAGINOR_JOBS=1 "$bin/Paginor" "$book" "$work/b.sqz" /r 2 /p 0 /l 25) "
  samples[gzip9]+="$(time_one sh -c 'gzip -9 -c "$1" > "$2"' sh "$book" "$work/b.gz") "
  samples[gzip6]+="$(time_one sh -c 'gzip -6 -c "$1" > "$2"' sh "$book" "$work/b.gz") "
done
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
declare -A med
for name in "${names[@]}"; do med[$name]=$(echo "${samples[$name]}" | median); done

chunks=$(od -An -tu4 -N4 "$work/book.1.sqz" | tr -d ' ')
printf 'book: %s bytes, %s chunks; %s processors usable; medians of %s rounds\n' \
  "$(stat -c %s "$book")" "$chunks" "$all" "$runs"
printf '%-26s %10s\n' "" "ms"
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
printf '%-26s %10s\n' "Paginor N=$all" "$(ms "${med[all]}")"
printf '%-26s %10s\n' "Paginor N=2" "$(ms "${med[two]}")"
printf '%-26s %10s\n' "Paginor N=1" "$(ms "${med[one]}")"
printf '%-26s %10s\n' "gzip -9" "$(ms "${med[gzip9]}")"
printf '%-26s %10s\n' "gzip -6" "$(ms "${med[gzip6]}")"
awk -v a="${med[all]}" -v t="${med[two]}" -v o="${med[one]}" -v g9="${med[gzip9]}" -v g6="${med[gzip6]}" 'BEGIN {
  printf "ratio N=all / N=1:     %.2f (target at most 0.33)\n", a / o
  printf "ratio N=all / gzip -9: %.2f (target below 0.5)\n", a / g9
  printf "ratio N=all / gzip -6: %.2f\n", a / g6
  printf "ratio N=2 / N=1:       %.2f (target at most 0.6)\n", t / o }'
