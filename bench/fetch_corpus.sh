#!/usr/bin/env bash
# Fetches real Russian prose for the benchmarks from a Debian package and
# prepares it in the code pages the tools work with. Nothing of it is committed.
#   bench/fetch_corpus.sh [DIR]   (default: build/corpus)
# Writes into DIR:
#   book_1251.txt   about 3 MB of prose in code page 1251, CR LF line ends
#   book_866.txt    the same text in code page 866
#   book_utf8.txt   the same text in UTF-8
#   slice_1251.txt  45000 bytes of book_1251.txt (one formatter chunk)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-$here/build/corpus}"
mkdir -p "$dir"
cd "$dir"
[ -s book_1251.txt ] && [ -s slice_1251.txt ] && exit 0

package=fortunes-ru
if ! ls ${package}_*.deb >/dev/null 2>&1; then
  apt-get download "$package" >/dev/null 2>&1 || {
    [ "$(id -u)" -eq 0 ] && apt-get update -qq >/dev/null 2>&1
    apt-get download "$package" >/dev/null
  }
fi
rm -rf extract && mkdir extract
dpkg-deb -x ${package}_*.deb extract
# The collection's plain text files (not the .dat indexes, not the .u8 links),
# without the % lines that separate the sayings.
find extract/usr/share/games/fortunes/ru -type f ! -name '*.dat' ! -name '*.u8' -print0 |
  sort -z | xargs -0 cat | grep -v '^%$' > all_utf8.txt
{ iconv -c -f utf-8 -t cp1251 all_utf8.txt || true; } | sed 's/$/\r/' > all_1251.txt
# About 3 MB: the collection (about 2 MB in 1251) and then its first part again.
# The coder's window is 8 KB and gzip's 32 KB, so the repeat gives neither a shortcut.
target=3000000
: > book_1251.txt
while [ "$(stat -c %s book_1251.txt)" -lt "$target" ]; do cat all_1251.txt >> book_1251.txt; done
head -c "$target" book_1251.txt > book.tmp && mv book.tmp book_1251.txt
iconv -f cp1251 -t cp866 -c book_1251.txt > book_866.txt || true  # a few signs have no 866 form
iconv -f cp1251 -t utf-8 book_1251.txt > book_utf8.txt
# A slice from the middle of the text, one formatter chunk long.
dd if=book_1251.txt of=slice_1251.txt bs=1000 skip=1000 count=45 status=none
rm -rf extract all_utf8.txt all_1251.txt
