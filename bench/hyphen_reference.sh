#!/usr/bin/env bash
# Compares the formatter's hyphenation with libhyphen's on every distinct
# word of the benchmark book (and of any further 1251 texts given).
#   bench/hyphen_reference.sh [BUILD_DIR] [TEXT_1251...]
# libhyphen's state machine finds a pattern inside a longer one only after
# its substrings.pl has written the embedded values into the longer pattern;
# hyph_ru_RU.dic ships without that step, so both files are put through it
# first (read raw, libhyphen misses about half of the Russian points).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$(bench_build "${1:-}")"
shift || true
tool="$build/bench/hyphen_reference"
[ -x "$tool" ] || { echo "$tool is not built (needs libhyphen-dev)" >&2; exit 1; }
bench_work
perl /usr/share/libhyphen/substrings.pl /usr/share/hyphen/hyph_ru_RU.dic "$work/hyph_ru_RU.dic" KOI8-R > /dev/null
perl /usr/share/libhyphen/substrings.pl /usr/share/hyphen/hyph_en_US.dic "$work/hyph_en_US.dic" UTF-8 > /dev/null
bench_corpus
texts=("$corpus/book_1251.txt" "$@")
for text in "${texts[@]}"; do
  echo "== $(basename "$text")"
  "$tool" "$text" "$work" | iconv -f cp1251 -t utf-8
done
