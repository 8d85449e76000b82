#!/usr/bin/env bash
# The preview's peak memory on a generated 60 MB book.
#   bench/preview_memory.sh [BUILD_DIR]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
file="$(mktemp --suffix=.sqz)"
trap 'rm -f "$file"' EXIT
"$build/bench/preview_memory" make "$file"
"$build/bench/preview_memory" open "$file"
