#!/usr/bin/env bash
# Peak memory of Pagiview text, pages and check on a generated 60 MB
# container (random bytes pack to about their own size: about 1340 chunks),
# beside the size of one chunk. Pagiview reads the table and then one packed
# file at a time, so its peak should stay a few MB above one chunk whatever
# the container's size.
#   bench/viewer_memory.sh [BUILD_DIR]   (default: build)
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$(bench_build "${1:-}")"
bin="$build/bin"
bench_need "$bin/Paginor" "$bin/cmdSquozen" "$bin/Pagiview"
bench_need_time
bench_work
head -c 60000000 /dev/urandom > "$work/noise.bin"
"$bin/Paginor" "$work/noise.bin" "$work/big.sqz" > /dev/null
printf 'container: %s bytes, %s chunks\n' "$(stat -c %s "$work/big.sqz")" \
  "$(od -An -tu4 -N4 "$work/big.sqz" | tr -d ' ')"
for command in "text" "pages --lines 20" "check"; do
  # shellcheck disable=SC2086
  /usr/bin/time -f '%M' -o "$work/peak" "$bin/Pagiview" $command "$work/big.sqz" > /dev/null
  printf 'Pagiview %-16s peak %6s KiB\n' "$command" "$(cat "$work/peak")"
done
/usr/bin/time -f '%M' -o "$work/peak" true
printf '%-25s peak %6s KiB (a process that does nothing)\n' "true" "$(cat "$work/peak")"
