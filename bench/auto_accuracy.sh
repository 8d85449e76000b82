#!/usr/bin/env bash
# Measures how often "Paginor /e auto" names the right encoding on real text.
#   bench/auto_accuracy.sh [PAGINOR] [CORPUS_DIR] [SAMPLES]
# PAGINOR defaults to build/bin/Paginor, CORPUS_DIR to build/corpus (filled by
# bench/fetch_corpus.sh), SAMPLES (per length and encoding) to 60.
#
# Samples of each length are cut from SAMPLES places spread over the book in
# code page 1251 (its first 2 MB, before the text repeats), then written in
# UTF-8, KOI8-R, 1251 and 866 with iconv (-c: KOI8-R and 866 lack a few
# signs). Each sample is formatted on its own, and the encoding that the run
# prints is compared with the one it was written in; a sample without bytes
# above 127 counts as right whatever is chosen. Prints a table of right/total
# per length and encoding.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
paginor="$(realpath "${1:-$here/build/bin/Paginor}")"
corpus="$(realpath -m "${2:-$here/build/corpus}")"
samples="${3:-60}"
bench_need "$paginor"
bench_corpus "$corpus"
book="$corpus/book_1251.txt"
book_size=$(stat -c %s "$book")
span=$(( book_size < 2000000 ? book_size : 2000000 ))

bench_work
cd "$work"  # the formatter's temporary chunk files land here

lengths=(30 50 100 200 300 500 1000 5000 50000)
encodings=(utf8 koi8r cp1251 cp866)
declare -A iconv_name=([utf8]=UTF-8 [koi8r]=KOI8-R [cp1251]=CP1251 [cp866]=CP866)
declare -A right total

printf '%-8s' "bytes"
for e in "${encodings[@]}"; do printf '%14s' "$e"; done
printf '\n'
for length in "${lengths[@]}"; do
  for ((i = 0; i < samples; i++)); do
    offset=$(( i * (span - length) / samples ))
    head -c $((offset + length)) "$book" | tail -c "$length" > sample_1251.txt
    for e in "${encodings[@]}"; do
      iconv -c -f CP1251 -t "${iconv_name[$e]}" sample_1251.txt > sample.txt 2>/dev/null || true
      chosen=$("$paginor" sample.txt sample.sqz /e auto | tr -d '\r' |
               sed -n 's/.*(\/e \([a-z0-9]*\))$/\1/p')
      total[$e,$length]=$(( ${total[$e,$length]:-0} + 1 ))
      # A sample without bytes above 127 reads the same in every encoding.
      if [ "$chosen" = "$e" ] || ! LC_ALL=C grep -q $'[\x80-\xff]' sample.txt; then
        right[$e,$length]=$(( ${right[$e,$length]:-0} + 1 ))
      fi
    done
  done
  printf '%-8s' "$length"
  for e in "${encodings[@]}"; do
    r=${right[$e,$length]:-0}
    t=${total[$e,$length]}
    printf '%14s' "$r/$t $(( 100 * r / t ))%"
  done
  printf '\n'
done
