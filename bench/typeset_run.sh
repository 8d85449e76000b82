#!/usr/bin/env bash
# A whole run with and without typeset mode on the benchmark book, with the
# window's options (/r 2 /p 0 /l 25): best wall time of RUNS runs, peak
# memory of Paginor, and the ratios the mode must keep (whole run at most
# 1.5 times; peak memory at most the plain run's peak and 4 times the text,
# the limit bench/typeset_shapes.sh holds every shape of text to).
#
# Then the /t run as a multiple of the plain run, medians of RUNS rounds in
# which every command runs in turn: with all processors (target at most 1.2),
# under taskset -c 0,1 (target at most 1.3) and, where there are that many
# processors, under taskset -c 0-2 and 0-3 (no target), for this build and,
# when BASE_BUILD_DIR is given, side by side for that one; beside the wall
# times, the medians of the processor time (user and system, the packers'
# included) that each run took. Where the processors are all busy, half the
# extra processor time of /t is what two processors add to its wall time,
# whatever the order the work is done in. Before that, a check
# that the /t container and console are the same for PAGINOR_JOBS=1, 2, 3
# and all processors, and under taskset -c 0,1.
#   bench/typeset_run.sh [BUILD_DIR] [RUNS] [BASE_BUILD_DIR]   (defaults: build, 5)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$(bench_build "${1:-}")"
runs="${2:-5}"
base="${3:-}"
bin="$build/bin"
bench_check_runs "$runs"
bench_need "$bin/Paginor" "$bin/cmdSquozen"
bench_need_time
bench_corpus
book="$corpus/book_1251.txt"
bench_work
cd "$work"
measure() {
  local best="" peak=0 wall rss
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" > /dev/null
    read -r wall rss < "$work/time"
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN { exit !(a < b) }'; then best="$wall"; fi
    [ "$rss" -gt "$peak" ] && peak="$rss"
  done
  echo "$best $peak"
}
read -r d_wall d_rss < <(measure "$bin/Paginor" "$book" "$work/d.sqz" /r 2 /p 0 /l 25)
read -r t_wall t_rss < <(measure "$bin/Paginor" "$book" "$work/t.sqz" /r 2 /p 0 /l 25 /t)
size=$(stat -c %s "$book")
printf 'book: %s bytes\n' "$size"
printf '%-34s %10s %16s\n' "" "wall (s)" "Paginor peak KiB"
printf '%-34s %10s %16s\n' "Paginor /r 2 /p 0 /l 25" "$d_wall" "$d_rss"
printf '%-34s %10s %16s\n' "Paginor /r 2 /p 0 /l 25 /t" "$t_wall" "$t_rss"
met=0
awk -v dw="$d_wall" -v tw="$t_wall" -v tr="$t_rss" -v dr="$d_rss" -v s="$size" 'BEGIN {
  ratio = dw > 0 ? tw / dw : 0; extra = (tr - dr) * 1024 / s
  printf "whole run with /t / without: %.2f (target at most 1.5): %s\n", ratio, ratio <= 1.5 ? "met" : "NOT MET"
  printf "peak memory with /t beyond the plain run, / text: %.2f (target at most 4): %s\n", extra, extra <= 4 ? "met" : "NOT MET"
  exit !(ratio <= 1.5 && extra <= 4) }' || met=1

# The same /t bytes for every number of threads and processor mask.
all=$(nproc)
t_run() { "$1/Paginor" "$book" "$2" /r 2 /p 0 /l 25 /t > "$3"; }
PAGINOR_JOBS=1 t_run "$bin" "$work/t.1.sqz" "$work/t.1.txt"
for n in 2 3 "$all"; do
  PAGINOR_JOBS=$n t_run "$bin" "$work/t.$n.sqz" "$work/t.$n.txt"
  cmp -s "$work/t.1.sqz" "$work/t.$n.sqz" || { echo "/t container differs for PAGINOR_JOBS=$n" >&2; exit 1; }
  cmp -s "$work/t.1.txt" "$work/t.$n.txt" || { echo "/t console differs for PAGINOR_JOBS=$n" >&2; exit 1; }
done
taskset -c 0,1 "$bin/Paginor" "$book" "$work/t.m.sqz" /r 2 /p 0 /l 25 /t > "$work/t.m.txt"
cmp -s "$work/t.1.sqz" "$work/t.m.sqz" || { echo "/t container differs under taskset -c 0,1" >&2; exit 1; }
echo "/t container and console identical for PAGINOR_JOBS = 1, 2, 3, $all and under taskset -c 0,1"

# Medians of rounds in which each command runs once, in turn.
# "WALL_US CPU_MS" of one run; the wall time is taken around /usr/bin/time,
# whose own %e has the grain of a hundredth of a second.
now_us() { echo $(( $(date +%s%N) / 1000 )); }
time_one() {
  local start end
  start=$(now_us)
  /usr/bin/time -f '%U %S' -o "$work/cpu" "$@" > /dev/null
  end=$(now_us)
  echo "$(( end - start )) $(awk '{ printf "%d", ($1 + $2) * 1000 }' "$work/cpu")"
}
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
builds=("$bin")
[ -n "$base" ] && builds+=("$(cd "$base" && pwd)/bin")
# The processor masks: all, then 0,1 and, where they exist, 0-2 and 0-3.
masks=(all "0,1")
[ "$all" -ge 3 ] && masks+=(0-2)
[ "$all" -ge 4 ] && masks+=(0-3)
declare -A wall cpu
for _ in $(seq "$runs"); do
  for b in "${builds[@]}"; do
    for mask in "${masks[@]}"; do
      pre=()
      [ "$mask" != all ] && pre=(taskset -c "$mask")
      for mode in plain t; do
        extra=()
        [ "$mode" = t ] && extra=(/t)
        read -r us ms < <(time_one "${pre[@]}" "$b/Paginor" "$book" "$work/x.sqz" /r 2 /p 0 /l 25 "${extra[@]}")
        wall[$b.$mask.$mode]+="$us "
        cpu[$b.$mask.$mode]+="$ms "
      done
    done
  done
done
printf '\nmedians of %s rounds, ms (ratio = /t / plain; processor time: user and system, packers included)\n' "$runs"
printf '%-6s %-16s %9s %9s %7s %7s %10s %10s\n' build processors plain /t ratio target "plain cpu" "/t cpu"
for b in "${builds[@]}"; do
  label=this; [ "$b" != "$bin" ] && label=base
  for mask in "${masks[@]}"; do
    plain=$(echo "${wall[$b.$mask.plain]}" | median)
    typeset=$(echo "${wall[$b.$mask.t]}" | median)
    plain_cpu=$(echo "${cpu[$b.$mask.plain]}" | median)
    typeset_cpu=$(echo "${cpu[$b.$mask.t]}" | median)
    case "$mask" in
      all) target=1.2; name="all ($all)" ;;
      0,1) target=1.3; name="taskset -c 0,1" ;;
      *) target=-; name="taskset -c $mask" ;;
    esac
    awk -v l="$label" -v n="$name" -v p="$plain" -v t="$typeset" -v g="$target" \
      -v pc="$plain_cpu" -v tc="$typeset_cpu" 'BEGIN {
      r = t / p; verdict = g == "-" ? "" : (r <= g ? "met" : "NOT MET")
      printf "%-6s %-16s %9.1f %9.1f %7.2f %7s %10d %10d %s\n", l, n, p / 1000, t / 1000, r, g, pc, tc, verdict }'
  done
done
exit "$met"
