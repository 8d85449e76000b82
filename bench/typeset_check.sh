#!/usr/bin/env bash
# Typeset mode against line breaking on two Russian texts, at widths 25 and
# 40, with the window's options (/r 2 /p 0): the figures typeset_check
# gives, line breaking beside /t, and whether /t meets its targets.
#   bench/typeset_check.sh [BUILD_DIR]
# The texts: the book of bench/fetch_corpus.sh (sayings of fortunes-ru) and
# the Debian FAQ in Russian (debian-faq-ru), each paragraph joined into one
# line. Exit code 1 when a target is not met. At 40 columns the share of
# lines with a 3-space gap may be no more than it was before the rules on
# hyphen runs and lone fragments (docs/typeset.md): 3.2% on the book, 6.0%
# on the FAQ.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$(bench_build "${1:-}")"
bin="$build/bin"
check="$build/bench/typeset_check"
bench_need "$bin/Paginor" "$bin/cmdSquozen" "$check"
bench_corpus
faq="$corpus/faq_1251.txt"
if [ ! -s "$faq" ]; then
  tmp="$(mktemp -d)"
  (cd "$tmp" && apt-get download debian-faq-ru > /dev/null 2>&1 ||
     { [ "$(id -u)" -eq 0 ] && apt-get update -qq > /dev/null 2>&1; apt-get download debian-faq-ru > /dev/null; })
  dpkg-deb -x "$tmp"/debian-faq-ru_*.deb "$tmp/x"
  # Paragraphs are blocks between empty lines: one line each, CR LF ends.
  zcat "$tmp"/x/usr/share/doc/debian/FAQ/debian-faq.ru.txt.gz |
    awk 'BEGIN { RS = "" } { gsub(/\n[ \t]*/, " "); print }' |
    { iconv -c -f utf-8 -t cp1251 || true; } | sed 's/$/\r/' > "$faq"
  rm -rf "$tmp"
fi
bench_work
status=0
cd "$work"
for text in "$corpus/book_1251.txt:3.2:book (fortunes-ru)" "$faq:6.0:Debian FAQ (debian-faq-ru)"; do
  file="${text%%:*}"
  rest="${text#*:}"
  most_wide_40="${rest%%:*}"
  name="${rest#*:}"
  for width in 25 40; do
    most_wide=()
    [ "$width" = 40 ] && most_wide=("$most_wide_40")
    "$bin/Paginor" "$file" plain.sqz /r 2 /p 0 /l "$width" > /dev/null
    "$bin/Paginor" "$file" typeset.sqz /r 2 /p 0 /l "$width" /t > /dev/null
    "$check" "$file" plain.sqz typeset.sqz "$width" 866 "$name" "${most_wide[@]}" | iconv -f cp1251 -t utf-8 || status=1
  done
done
exit "$status"
