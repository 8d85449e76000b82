#!/usr/bin/env bash
# Formats the sample and a generated multi-chunk text with several option sets
# and prints a sha256 of each container, of each console transcript (stdout),
# the exit code and the names of the files the run left beside the container.
# Run it before and after a change that must not change behaviour; the two
# outputs must be equal line for line.
#   tests/same_bytes.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
paginor="$build/bin/Paginor"
[ -x "$paginor" ] || { echo "same_bytes.sh: $paginor is not built" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# About 200 KB of code page 1251 prose: indented paragraphs of Cyrillic words
# of 1 to 12 letters, from a fixed linear congruential sequence, so the text
# is the same on every machine.
LC_ALL=C awk 'BEGIN {
  seed = 12345; size = 0
  while (size < 200000) {
    line = "    "; words = 0
    while (length(line) < 70 || words < 3) {
      seed = (seed * 1103515245 + 12345) % 2147483648
      n = 1 + int(seed / 65536) % 12
      for (i = 0; i < n; i++) {
        seed = (seed * 1103515245 + 12345) % 2147483648
        line = line sprintf("%c", 224 + int(seed / 65536) % 32)
      }
      line = line " "; words++
    }
    printf "%s\r\n", line; size += length(line) + 2
  }
}' >"$work/generated_1251.txt"

inputs=("$here/samples/sample_1251.txt" "$work/generated_1251.txt")
option_sets=(
  ""
  "/r 2 /p 0 /l 25"
  "/p 3 /l 40"
  "/r 1 /l 25 /dbg"
  "/e auto /l 30"
)

for input in "${inputs[@]}"; do
  name="$(basename "$input")"
  echo "input $name $(sha256sum <"$input" | cut -d' ' -f1)"
  for options in "${option_sets[@]}"; do
    out="$work/out"
    rm -rf "$out"
    mkdir "$out"
    # shellcheck disable=SC2086  # the options are words on purpose
    set +e
    (cd "$out" && "$paginor" "$input" "$out/book.sqz" $options >"$work/stdout" 2>"$work/stderr")
    code=$?
    set -e
    container="-"
    [ -f "$out/book.sqz" ] && container="$(sha256sum <"$out/book.sqz" | cut -d' ' -f1)"
    files="$(cd "$out" && find . -type f | sort | tr '\n' ' ')"
    echo "  [$options] exit=$code"
    echo "    container $container"
    echo "    stdout    $(sha256sum <"$work/stdout" | cut -d' ' -f1)"
    echo "    stderr    $(sha256sum <"$work/stderr" | cut -d' ' -f1)"
    echo "    files     $files"
  done
done
