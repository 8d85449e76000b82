#!/usr/bin/env bash
# Configures and builds the project into the folder given (default: build).
#   scripts/build.sh DIR [extra cmake -D options...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-build}"
shift || true
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S "$here" -B "$here/$dir" -G Ninja "$@"
cmake --build "$here/$dir" -j "$jobs"
