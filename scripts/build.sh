#!/usr/bin/env bash
# Configures and builds the project into the folder given (default: build).
#   scripts/build.sh DIR [extra cmake -D options...]
# build, build-asan and build-fuzz are the presets default, asan and fuzz of
# CMakePresets.json; any other folder gets the default preset's settings.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="${1:-build}"
shift || true
jobs="$(nproc 2>/dev/null || echo 2)"
case "$dir" in
  build) preset=(--preset default) ;;
  build-asan) preset=(--preset asan) ;;
  build-fuzz) preset=(--preset fuzz) ;;
  *) preset=(--preset default -B "$here/$dir") ;;
esac
(cd "$here" && cmake "${preset[@]}" "$@")
cmake --build "$here/$dir" -j "$jobs"
