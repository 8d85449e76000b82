#!/usr/bin/env bash
# Configures and builds one preset of CMakePresets.json (default: default).
#   scripts/build.sh [PRESET] [extra cmake -D options...]
# The presets and their folders: default (build/), asan (build-asan/), fuzz
# (build-fuzz/, the fuzz targets only). CMAKE_BUILD_PARALLEL_LEVEL sets the
# number of build jobs (Ninja's own choice when unset).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
preset=default
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  preset="$1"
  shift
fi
cd "$here"
cmake --preset "$preset" "$@"
cmake --build --preset "$preset"
