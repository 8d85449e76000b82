#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite, the package check last: the
# workflow preset default of CMakePresets.json.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cd "$here"

bash scripts/setup.sh
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}"
cmake --workflow --preset default
