# The bench scripts' shared preamble, sourced first by each:
#   source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
# It sets strict mode, `here` (the checkout) and `bench` (the script's name,
# for its messages), and gives the steps the scripts share. The benchmark book
# is fetched into PAGI_CORPUS (default: build/corpus of the checkout), so that
# every build folder measures on the same files.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="$(basename "${BASH_SOURCE[1]}")"

# bench_fail MESSAGE...: the message on standard error, and exit 1.
bench_fail() {
  echo "$bench: $*" >&2
  exit 1
}

# bench_build [DIR]: the build folder DIR (default: build/ of the checkout),
# as an absolute path.
bench_build() { (cd "${1:-$here/build}" && pwd); }

# bench_need PATH...: each must be a program that runs, else the script ends.
bench_need() {
  local program
  for program in "$@"; do
    [ -x "$program" ] || bench_fail "$program is not built"
  done
}

# bench_need_time: GNU time at /usr/bin/time, for peak memory.
bench_need_time() {
  [ -x /usr/bin/time ] || bench_fail "needs /usr/bin/time (Debian package: time)"
}

# bench_check_runs VALUE: VALUE must be a whole number from 1, else the
# script ends with exit code 2.
bench_check_runs() {
  case "$1" in
    ''|*[!0-9]*|0) echo "$bench: RUNS must be a positive whole number, not '$1'" >&2; exit 2 ;;
  esac
}

# bench_corpus [DIR]: fetches the benchmark book (bench/fetch_corpus.sh) into
# DIR, else PAGI_CORPUS, else build/corpus, and sets `corpus` to that folder.
bench_corpus() {
  corpus="$(realpath -m "${1:-${PAGI_CORPUS:-$here/build/corpus}}")"
  bash "$here/bench/fetch_corpus.sh" "$corpus"
}

# bench_work: a fresh folder in `work`, removed when the script ends.
bench_work() {
  work="$(mktemp -d "${TMPDIR:-/tmp}/${bench%.sh}.XXXXXX")"
  trap 'rm -rf "$work"' EXIT
}
