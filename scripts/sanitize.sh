#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# warnings as errors, into build-asan, and runs the whole test suite there
# but the package check: the workflow preset asan of CMakePresets.json, whose
# test preset sets ASAN_OPTIONS, UBSAN_OPTIONS and the offscreen platform.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}"
cmake --workflow --preset asan
