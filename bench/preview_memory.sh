#!/usr/bin/env bash
# The preview's peak memory on a generated 60 MB book.
#   bench/preview_memory.sh [BUILD_DIR]
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build="$(bench_build "${1:-}")"
bench_need "$build/bench/preview_memory"
file="$(mktemp --suffix=.sqz)"
trap 'rm -f "$file"' EXIT
"$build/bench/preview_memory" make "$file"
"$build/bench/preview_memory" open "$file"
