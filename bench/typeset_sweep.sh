#!/usr/bin/env bash
# Typeset mode's figures under other penalties, without building again: each
# argument is one setting, a list of NAME=VALUE of TypesetPenalties separated
# by spaces ("" for the defaults), and gives one row of a table over the book
# and the Debian FAQ at 25 and 40 columns (typeset_check --set).
#   bench/typeset_sweep.sh [BUILD_DIR] SETTING...
#   bench/typeset_sweep.sh build "" "wide_gap=5000" "wide_gap=5000 hyphen=30"
# Columns, for each text and width: the share of justified lines with a gap
# of 3+ spaces (and how many), lines with a gap of 4+, 6+ and 10+ spaces,
# the mean of added spaces per justified line, runs of 3+ hyphenated lines,
# paragraph ends of a 2-3 letter fragment, breaks of the targets' rules
# (rejected points, signs and one-letter words at the wrong end), lines that
# leave a column free (a paragraph's last line, or a line of one word inside
# a paragraph, which reads as its end) and hyphens. The FAQ is made by
# typeset_check.sh.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$(bench_build "${1:-}")"
shift || true
check="$build/bench/typeset_check"
bench_need "$check"
bench_corpus
faq="$corpus/faq_1251.txt"
[ -s "$faq" ] || bench_fail "$faq is missing: run bench/typeset_check.sh first"
echo "| penalties | text, width | 3+ gaps | 4+ | 6+ | 10+ | extra | runs | fragments | rules | not full | hyphens |"
echo "|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"
for setting in "$@"; do
  for text in "faq:$faq" "book:$corpus/book_1251.txt"; do
    for width in 40 25; do
      # shellcheck disable=SC2086  # a setting is a list of words
      read -r _lines not_full hyphens runs fragments rules _justified extra share wide gap_4 gap_6 gap_10 < <(
        "$check" --set "${text#*:}" "$width" $setting)
      echo "| ${setting:-defaults} | ${text%%:*} $width | $share% ($wide) | $gap_4 | $gap_6 | $gap_10 | $extra | $runs | $fragments | $rules | $not_full | $hyphens |"
    done
  done
done
