#!/usr/bin/env bash
# Builds every libFuzzer target in build-fuzz (clang) and runs each one from
# its seed corpus for a bounded time. Fails when a target finds a crash or a
# difference; the input that failed is left in build-fuzz/fuzz/artifacts/.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]   (default 60)
# The targets are those fuzz/CMakeLists.txt lists (the build writes their names
# to build-fuzz/fuzz/targets.txt), seeds in fuzz/corpus/fuzz_<name>/ (or
# fuzz/corpus/<name>/). New inputs found go to build-fuzz/fuzz/corpus/, never
# into the source tree.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-60}"
case "$seconds" in
  ''|*[!0-9]*) echo "fuzz.sh: seconds must be a whole number, not '$seconds'" >&2; exit 2 ;;
esac
build="$here/build-fuzz"
# The fuzz presets of CMakePresets.json: clang, the fuzz targets only (the
# workflow preset fuzz, with the configure step's chatter left out).
(cd "$here" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz)

mapfile -t targets < "$build/fuzz/targets.txt"
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: fuzz/CMakeLists.txt lists no fuzz targets" >&2
  exit 1
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
for target in "${targets[@]}"; do
  seeds="$here/fuzz/corpus/$target"
  [ -d "$seeds" ] || seeds="$here/fuzz/corpus/${target#fuzz_}"
  work="$build/fuzz/corpus/$target"
  artifacts="$build/fuzz/artifacts/$target/"
  mkdir -p "$work" "$artifacts"
  corpora=("$work")
  [ -d "$seeds" ] && corpora+=("$seeds")
  echo "== $target: ${seconds}s"
  if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=4096 \
       -print_final_stats=1 -artifact_prefix="$artifacts" "${corpora[@]}" \
       >"$build/fuzz/$target.log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$build/fuzz/$target.log" || true
  else
    failed+=("$target")
    tail -n 40 "$build/fuzz/$target.log"
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz.sh: failed: ${failed[*]} (inputs in $build/fuzz/artifacts/)" >&2
  exit 1
fi
echo "fuzz.sh: ${#targets[@]} target(s) ran ${seconds}s each without a failure"
